// Stand-in for the tests and the benchmarks: a scripted HTTP server on
// 127.0.0.1 (POCO's server, inside the calling process) on a port the system
// hands out. Each path answers as the test sets it: status, headers, a body
// that may be cut short, dripped a byte at a time or sent in chunks, delays,
// an answer held until the test lets it go, byte ranges, a required
// Authorization header, or raw bytes in place of an HTTP answer (followed by
// silence, if asked); every request's target and headers are recorded.
// Waits and drips end when the server is destroyed.
#pragma once

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/ThreadPool.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TestHttpServer
{
public:
    struct Answer
    {
        int status = 200;
        std::string body;
        std::map<std::string, std::string> headers;  ///< extra headers, e.g. Content-Range
        std::int64_t announcedLength = -2;           ///< -2: the body's length; -1: none
        std::size_t cutAfter = std::string::npos;    ///< send only this many body bytes, then close
        int delayMs = 0;                             ///< before the status line
        int blockDelayMs = 0;                        ///< between blocks of 8192 body bytes
        bool ranges = false;                         ///< serve "Range: bytes=N-" with 206 / 416
        int dripMs = 0;                              ///< send the body one byte at a time, this far apart
        /// When set, the body drips only until it is true; the rest goes at once.
        std::shared_ptr<std::atomic<bool>> dripUntil;
        std::string authorization;  ///< when set, any other Authorization gets 401
        bool chunked = false;       ///< send the body in chunks, without Content-Length
        /// When set, the answer waits (before its status line) until it is true.
        std::shared_ptr<std::atomic<bool>> heldUntil;
        /// When set, these bytes are sent as they stand in place of an HTTP
        /// answer, and the connection is closed.
        std::shared_ptr<std::string> raw;
        /// With `raw`: the connection stays open after the bytes, without a
        /// byte more, until the server is destroyed.
        bool silentAfterRaw = false;
    };
    struct Request
    {
        std::string target;
        std::map<std::string, std::string> headers;
        bool has(const std::string& name) const { return headers.count(name) != 0; }
    };

    TestHttpServer()
        : mShared(std::make_shared<Shared>())
        , mSocket(Poco::Net::SocketAddress("127.0.0.1", 0))
    {
        auto* params = new Poco::Net::HTTPServerParams;
        params->setMaxThreads(4);
        params->setTimeout(Poco::Timespan(5, 0));
        mServer = std::make_unique<Poco::Net::HTTPServer>(new Factory(mShared), mPool, mSocket, params);
        mServer->start();
    }
    // Connections run on the server's own pool, joined here, so none is still
    // answering when the test (or the process) ends.
    ~TestHttpServer()
    {
        mShared->stopping = true;
        mServer->stopAll(true);
        mServer.reset();
        mPool.joinAll();
    }

    std::uint16_t port() const { return mSocket.address().port(); }
    /// "http://127.0.0.1:PORT" + path.
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(port()); }

    void set(const std::string& path, const Answer& answer)
    {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        mShared->answers[path] = answer;
    }
    std::vector<Request> requests() const
    {
        std::lock_guard<std::mutex> lock(mShared->mutex);
        return mShared->requests;
    }

private:
    struct Shared
    {
        std::atomic<bool> stopping{false};
        mutable std::mutex mutex;
        std::map<std::string, Answer> answers;
        std::vector<Request> requests;
    };

    class Handler : public Poco::Net::HTTPRequestHandler
    {
    public:
        explicit Handler(std::shared_ptr<Shared> shared)
            : mShared(std::move(shared))
        {}
        void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
        {
            Request seen;
            seen.target = request.getURI();
            for (const auto& header : request)
                seen.headers[header.first] = header.second;
            Answer answer;
            answer.status = 404;
            {
                std::lock_guard<std::mutex> lock(mShared->mutex);
                mShared->requests.push_back(seen);
                const auto found = mShared->answers.find(request.getURI());
                if (found != mShared->answers.end())
                    answer = found->second;
            }
            pause(answer.delayMs);
            while (answer.heldUntil && !answer.heldUntil->load() && !mShared->stopping)
                pause(10);
            if (answer.raw)
            {
                auto& impl = static_cast<Poco::Net::HTTPServerRequestImpl&>(request);
                impl.socket().sendBytes(answer.raw->data(), static_cast<int>(answer.raw->size()));
                while (answer.silentAfterRaw && !mShared->stopping)
                    pause(10);
                impl.socket().shutdownSend();
                response.setKeepAlive(false);
                return;
            }
            if (!answer.authorization.empty() && request.get("Authorization", "") != answer.authorization)
            {
                answer = Answer();
                answer.status = 401;
            }
            std::string body = answer.body;
            if (answer.ranges && request.has("Range"))
            {
                const std::string range = request.get("Range");
                const std::uint64_t from = std::stoull(range.substr(range.find('=') + 1));
                const std::string total = std::to_string(answer.body.size());
                if (from >= answer.body.size())
                {
                    answer.status = 416;
                    answer.headers["Content-Range"] = "bytes */" + total;
                    body.clear();
                }
                else
                {
                    answer.status = 206;
                    answer.headers["Content-Range"] =
                        "bytes " + std::to_string(from) + "-" + std::to_string(answer.body.size() - 1) + "/" + total;
                    body = answer.body.substr(from);
                }
            }
            response.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(answer.status));
            for (const auto& header : answer.headers)
                response.set(header.first, header.second);
            if (answer.chunked)
                response.setChunkedTransferEncoding(true);
            else if (answer.announcedLength == -2)
                response.setContentLength64(static_cast<Poco::Int64>(body.size()));
            else if (answer.announcedLength >= 0)
                response.setContentLength64(answer.announcedLength);
            const bool cut = answer.cutAfter != std::string::npos;
            if (cut || answer.announcedLength == -1)
                response.setKeepAlive(false);
            std::ostream& out = response.send();
            const std::size_t sent = std::min(body.size(), answer.cutAfter);
            const auto dripping = [&answer] {
                return answer.dripMs > 0 && !(answer.dripUntil && answer.dripUntil->load());
            };
            for (std::size_t at = 0; at < sent && out && !mShared->stopping;)
            {
                const bool drip = dripping();
                const std::size_t block = std::min<std::size_t>(drip ? 1 : 8192, sent - at);
                out.write(body.data() + at, static_cast<std::streamsize>(block));
                out.flush();
                at += block;
                pause(drip ? answer.dripMs : answer.blockDelayMs);
            }
            out.flush();
        }

    private:
        // Sleeps `ms`, or less when the server is going.
        void pause(int ms) const
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (std::chrono::steady_clock::now() < end && !mShared->stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 10)));
        }

        std::shared_ptr<Shared> mShared;
    };

    class Factory : public Poco::Net::HTTPRequestHandlerFactory
    {
    public:
        explicit Factory(std::shared_ptr<Shared> shared)
            : mShared(std::move(shared))
        {}
        Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
        {
            return new Handler(mShared);
        }

    private:
        std::shared_ptr<Shared> mShared;
    };

    std::shared_ptr<Shared> mShared;
    Poco::ThreadPool mPool{1, 4};
    Poco::Net::ServerSocket mSocket;
    std::unique_ptr<Poco::Net::HTTPServer> mServer;
};
