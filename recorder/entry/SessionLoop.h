#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/program_options/variables_map.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "recorder/entry/RecorderSite.h"
#include "recorder/log/Logger.h"
#include "recorder/rtmp/Client.h"

// What the session loop needs of the world: a new site client for each session, and the wait
// between sessions. Tests replace both.
struct SessionLoopSeams {
    std::function<std::unique_ptr<rtmp::Client>(boost::asio::io_context& io)> makeClient;
    std::function<void(std::chrono::milliseconds wait)> sleep;
};

// The client of `site` for `url` and the thread's sleep.
SessionLoopSeams SiteSessions(RecorderSite site, const std::string& url);

// Records one session after another, each with a new client on a new I/O context, while the
// broadcast stays offline: with "retry-interval" and "retire-time" both above 0, a session that
// ends is followed by a wait of the retry minutes until the broadcast has been offline for more
// than the retire minutes (offline since the start, or since the last session that received
// media). A time-shift broadcast is never retried. An error that ends a session is logged; an
// error of a client's constructor or of its start passes on. Returns the exit code: 0.
int RunSessionLoop(const boost::program_options::variables_map& options, const std::shared_ptr<ILogger>& logger,
                   const std::string& url, const SessionLoopSeams& seams);
