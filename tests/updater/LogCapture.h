// Test tool: collects the update log's records (channel, severity, text)
// while it lives, without any file.
#pragma once

#include "Log.h"

#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions/message.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct CapturedRecord
{
    std::string channel;
    boost::log::trivial::severity_level severity;
    std::string message;
};

class LogCapture
{
public:
    LogCapture()
        : mBackend(boost::make_shared<Backend>())
        , mSink(boost::make_shared<Sink>(mBackend))
    {
        boost::log::core::get()->add_sink(mSink);
    }
    ~LogCapture() { boost::log::core::get()->remove_sink(mSink); }
    std::vector<CapturedRecord> records() const
    {
        std::lock_guard<std::mutex> lock(mBackend->mutex);
        return mBackend->records;
    }

private:
    struct Backend : boost::log::sinks::basic_sink_backend<boost::log::sinks::synchronized_feeding>
    {
        void consume(const boost::log::record_view& record)
        {
            CapturedRecord r;
            r.channel = boost::log::extract_or_default<std::string>("Channel", record, std::string());
            r.severity = boost::log::extract_or_default<boost::log::trivial::severity_level>(
                "Severity", record, boost::log::trivial::trace);
            r.message = boost::log::extract_or_default<std::string>("Message", record, std::string());
            std::lock_guard<std::mutex> lock(mutex);
            records.push_back(r);
        }
        mutable std::mutex mutex;
        std::vector<CapturedRecord> records;
    };
    using Sink = boost::log::sinks::synchronous_sink<Backend>;
    boost::shared_ptr<Backend> mBackend;
    boost::shared_ptr<Sink> mSink;
};
