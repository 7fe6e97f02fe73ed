/*
 * Runs an HTTP download as a chain of asynchronous steps: resolve, connect, write the request,
 * read the status line, the headers and then the body until the server closes. Each completion
 * handler starts the next step, so a request has one operation under way at a time, and request_
 * and response_ have to stay as they are meanwhile. Bytes pass from response_ into body_, which is
 * complete when the caller's handler runs. An error leaves the chain as an exception, and once
 * stopped_ is set the step handlers return at once.
 */
#include "recorder/nico/HttpGet.h"

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>
#include <istream>

#include "common/UrlCracker.h"
#include "platform/http/AnswerLimit.h"
#include "platform/text/Format.h"
#include "recorder/inet/ConnectInTurn.h"
#include "recorder/inet/HostResolver.h"

namespace nico {
namespace {

// Thrown inside a handler, the exception comes out of the call that runs the io_context, so
// whoever runs the context has to catch it.
void Raise(const boost::system::error_code& error, const char* operation = "") {
    throw boost::system::system_error(error, operation);
}

bool EndsWithLineBreak(const std::string& text) {
    return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

}  // namespace

HttpGet::HttpGet(boost::asio::io_context& io)
    : io_(io), resolver_(io), socket_(io), response_(platform::kMaxAnswerInMemory) {}

void HttpGet::Get(const std::string& url, const std::string& extraHeaders, Handler handler) {
    const TUrlCracker<std::string> cracked(url);
    AsyncResolveHost(
        resolver_, cracked.HostName, "80",
        [this](const boost::system::error_code& error, Addresses addresses) { OnResolve(error, addresses); });
    // The handler, the request text and the flags are set after the resolve has been started. This
    // relies on the resolver answering later from the context and not inside this call, where
    // OnResolve could still see the state of the previous request.
    handler_ = std::move(handler);

    request_ = "GET " + cracked.UrlPath + cracked.ExtraInfo + " HTTP/1.0\r\n";
    request_ += "Host: " + cracked.HostName + "\r\n";
    request_ += "Accept: */*\r\n";
    if (!extraHeaders.empty()) {
        request_ += extraHeaders;
        if (!EndsWithLineBreak(extraHeaders)) request_ += "\r\n";
    }
    request_ += "Connection: close\r\n\r\n";

    body_.clear();
    // Bytes left over from an earlier request would otherwise be read as the status line of this
    // one.
    response_.consume(response_.size());
    stopped_ = false;
    completed_ = false;
}

void HttpGet::OnResolve(const boost::system::error_code& error, const Addresses& addresses) {
    if (stopped_) return;
    // An error that still comes with addresses is passed over. An empty list without an error is
    // raised as host_not_found, so the connect step has at least one address to try.
    if (addresses.empty()) Raise(error ? error : boost::asio::error::host_not_found);
    AsyncConnectInTurn(socket_, addresses, [this](const boost::system::error_code& error) { OnConnect(error); });
}

void HttpGet::OnConnect(const boost::system::error_code& error) {
    if (stopped_) return;
    if (error) Raise(error);
    boost::asio::async_write(
        socket_, boost::asio::buffer(request_),
        [this](const boost::system::error_code& writeError, std::size_t) { OnWriteRequest(writeError); });
}

void HttpGet::OnWriteRequest(const boost::system::error_code& error) {
    if (stopped_) return;
    if (error) Raise(error);
    boost::asio::async_read_until(
        socket_, response_, "\r\n",
        [this](const boost::system::error_code& readError, std::size_t) { OnReadStatusLine(readError); });
}

void HttpGet::OnReadStatusLine(const boost::system::error_code& error) {
    if (stopped_) return;
    // The read answers not_found when the buffer has reached its maximum size, set in the
    // constructor, without a line break in it.
    if (error == boost::asio::error::not_found) throw EHttpError(platform::kAnswerTooLargeText);
    if (error) Raise(error);
    std::istream line(&response_);
    std::string version;
    std::string reason;
    line >> version >> statusCode_;
    // Takes the rest of the line, " OK\r" in "HTTP/1.1 200 OK", together with its line feed, so
    // that the buffer now starts at the first header line or at the empty line.
    std::getline(line, reason);
    if (!line || version.rfind("HTTP/", 0) != 0) throw EHttpError("Invalid response.");
    if (statusCode_ != 200) throw EHttpError(platform::Format("Response returned with status code %d", statusCode_));
    ReadHeaders();
}

// An answer without header lines has its empty line right behind the status line.
void HttpGet::ReadHeaders() {
    // The read before may have brought in more than the status line. Without header lines just one
    // "\r\n" is left in front of the body, and a search for "\r\n\r\n" would run on into the body.
    const auto* start = static_cast<const char*>(response_.data().data());
    if (response_.size() >= 2 && start[0] == '\r' && start[1] == '\n') {
        OnReadHeaders({});
        return;
    }
    boost::asio::async_read_until(
        socket_, response_, "\r\n\r\n",
        [this](const boost::system::error_code& readError, std::size_t) { OnReadHeaders(readError); });
}

void HttpGet::OnReadHeaders(const boost::system::error_code& error) {
    if (stopped_) return;
    if (error == boost::asio::error::not_found) throw EHttpError(platform::kAnswerTooLargeText);
    if (error) Raise(error);
    std::istream lines(&response_);
    // getline removes the line feed but not the carriage return, so the empty line reads as "\r".
    // What stays in the buffer behind it is the start of the body, which TakeBody picks up before
    // more is read.
    for (std::string header; std::getline(lines, header) && header != "\r";) {}
    TakeBody();
    ReadContent();
}

void HttpGet::ReadContent() {
    // Completes as soon as one byte has come, so the buffer is emptied into the body piece by
    // piece instead of filling up.
    boost::asio::async_read(socket_, response_, boost::asio::transfer_at_least(1),
                            [this](const boost::system::error_code& error, std::size_t) { OnReadContent(error); });
}

void HttpGet::OnReadContent(const boost::system::error_code& error) {
    if (stopped_) return;
    if (!error) {
        TakeBody();
        ReadContent();
        return;
    }
    // With no length read from the headers, the end of the connection is what marks the end of the
    // body. Bytes that arrived together with it are still in the buffer and are taken before the
    // handler runs.
    if (error != boost::asio::error::eof) Raise(error);
    TakeBody();
    if (!completed_) {
        completed_ = true;
        handler_();
    }
    // The socket is closed in a handler of its own, after this one has returned; the caller's
    // handler therefore runs before stopped_ is set.
    boost::asio::post(io_, [this] { Close(); });
}

void HttpGet::Close() {
    boost::system::error_code error;
    socket_.close(error);
    if (error) Raise(error, "close");
    stopped_ = true;
}

void HttpGet::TakeBody() {
    const auto data = response_.data();
    const std::string received(boost::asio::buffers_begin(data), boost::asio::buffers_end(data));
    response_.consume(response_.size());
    if (!platform::AppendWithinAnswerLimit(body_, received.data(), received.size()))
        throw EHttpError(platform::kAnswerTooLargeText);
}

}  // namespace nico
