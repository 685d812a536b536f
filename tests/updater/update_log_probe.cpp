// Test tool: one run of the update log, as the updater makes it.
//
//   update_log_probe [hold] CHANNEL SEVERITY MESSAGE [CHANNEL SEVERITY MESSAGE ...]
//   update_log_probe fill BYTES
//   update_log_probe refill
//
// Sets up the update log under $HOME, then writes each record on its channel
// (internet, resources, local, app, user, download, install) at its severity
// (trace .. fatal), or writes BYTES of info records of 1000 characters each
// on the app channel. "refill" writes such records until one is lost (a full
// disk), removes the log folder's ".filler" (FullDisk.h's) to make room,
// writes the record "room again", then prints the log file after "log:".
// With "hold" it then waits until it is killed. When the
// log's folder cannot take it, prints "problem: " and the reason the set-up
// gave on standard output first; when records were lost later, prints
// "lost: " and the sentence said about it. Exits 2 on a bad argument.
#include "Log.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

namespace {
/// Records "refill" writes at most before it gives up waiting for a full disk.
constexpr int kMostRefillRecords = 100000;

void sayLostRecords()
{
    const std::string lost = Tembrix::UpdateManager::Log::GetWriteProblem();
    if (!lost.empty())
        std::cout << "lost: " << lost << std::endl;
}
}  // namespace

namespace um = Tembrix::UpdateManager;
namespace trivial = boost::log::trivial;

int main(int argc, char** argv)
{
    const std::string problem = um::Log::InitLog();
    if (!problem.empty())
        std::cout << "problem: " << problem << std::endl;
    if (argc == 3 && std::string(argv[1]) == "fill")
    {
        const long bytes = std::atol(argv[2]);
        const std::string text(1000, 'x');
        for (long written = 0; written < bytes; written += 1000)
            BOOST_LOG_SEV(um::app::get(), trivial::info) << text;
        sayLostRecords();
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "refill")
    {
        const std::string text(1000, 'x');
        for (int n = 0; n < kMostRefillRecords && um::Log::GetWriteProblem().empty(); ++n)
            BOOST_LOG_SEV(um::app::get(), trivial::info) << text;
        sayLostRecords();
        const std::string logDir = um::Log::GetLogDir().string();
        ::unlink((logDir + "/.filler").c_str());
        BOOST_LOG_SEV(um::app::get(), trivial::info) << "room again";
        std::ifstream log(logDir + "/updatemanager_0.log", std::ios::binary);
        std::cout << "log:\n" << log.rdbuf() << std::flush;
        return 0;
    }
    const std::map<std::string, um::ChannelLogger* (*)()> channels = {
        {"internet", [] { return &um::internet::get(); }}, {"resources", [] { return &um::resources::get(); }},
        {"local", [] { return &um::local::get(); }},       {"app", [] { return &um::app::get(); }},
        {"user", [] { return &um::user::get(); }},         {"download", [] { return &um::download::get(); }},
        {"install", [] { return &um::install::get(); }}};
    const std::map<std::string, trivial::severity_level> severities = {
        {"trace", trivial::trace},     {"debug", trivial::debug}, {"info", trivial::info},
        {"warning", trivial::warning}, {"error", trivial::error}, {"fatal", trivial::fatal}};
    const bool hold = argc > 1 && std::string(argv[1]) == "hold";
    const int first = hold ? 2 : 1;
    if ((argc - first) % 3 != 0)
        return 2;
    for (int i = first; i + 2 < argc; i += 3)
    {
        const auto channel = channels.find(argv[i]);
        const auto severity = severities.find(argv[i + 1]);
        if (channel == channels.end() || severity == severities.end())
            return 2;
        BOOST_LOG_SEV(*channel->second(), severity->second) << argv[i + 2];
    }
    sayLostRecords();
    while (hold)
        ::pause();
    return 0;
}
