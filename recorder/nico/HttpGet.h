#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/streambuf.hpp>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nico {

// An HTTP answer HttpGet cannot use: "Invalid response.", "Response returned with status code
// %d", or platform::kAnswerTooLargeText for one beyond platform::kMaxAnswerInMemory. (In the
// namespace apart from the main program's EHttpError, which test programs link too.)
class EHttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One HTTP/1.0 GET on the recording session's I/O context, so that it never blocks the stream:
// always to port 80, whatever port the URL names, with extra header lines of the caller. Errors
// are raised from inside the context's handlers: the resolver's and the socket's as system errors,
// an unreadable status line or a status other than 200 as EHttpError. The handler runs once the
// server has ended the connection after the body, not after an error.
class HttpGet {
public:
    using Handler = std::function<void()>;

    explicit HttpGet(boost::asio::io_context& io);

    // Starts the request and returns; a new request starts over. `extraHeaders` (may be empty)
    // gets a line break unless it ends in one.
    void Get(const std::string& url, const std::string& extraHeaders, Handler handler);

    unsigned StatusCode() const { return statusCode_; }
    const std::string& Body() const { return body_; }

private:
    using Addresses = std::vector<boost::asio::ip::tcp::endpoint>;

    void OnResolve(const boost::system::error_code& error, const Addresses& addresses);
    void OnConnect(const boost::system::error_code& error);
    void OnWriteRequest(const boost::system::error_code& error);
    void OnReadStatusLine(const boost::system::error_code& error);
    void ReadHeaders();
    void OnReadHeaders(const boost::system::error_code& error);
    void ReadContent();
    void OnReadContent(const boost::system::error_code& error);
    void Close();
    // Appends what the response buffer holds to the body.
    void TakeBody();

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::resolver resolver_;
    boost::asio::ip::tcp::socket socket_;
    std::string request_;
    boost::asio::streambuf response_;
    Handler handler_;
    unsigned statusCode_ = 0;
    bool stopped_ = false;  // the connection is closed: every handler does nothing
    std::string body_;
    bool completed_ = false;
};

}  // namespace nico
