// A slow disk for the test hosts of one program: the program's own
// definitions of the C library's open() and opendir() come first for every
// module it loads, so the plug-in's files and folders open through them
// (the C library's own opens, the dynamic loader's too, do not). Unarmed,
// they only pass the call on.
//
// Two ways to be slow: every call of one thread takes a while (a first start
// on a slow disk); or the call of the process clock's thread that opens a
// file with a given name stalls until the host lets it go (a stalled disk
// under the clock's look at the folders), and the clock's opens that start
// after a given moment are counted.
//
// Threads: any; the state is atomics and the calling thread's own.
#pragma once

#include <chrono>

namespace slowfiles {
/// Each open of the calling thread from now on takes `pause` longer (zero:
/// as fast as the disk).
void slowThisThread(std::chrono::microseconds pause);
/// Opens the slowed threads made so far.
int slowedCalls();

/// The next open, on the thread named `thread`, of a file whose name ends
/// with `fileName` stalls until letGo(), or ten seconds at most.
void stallNextOpen(const char* thread, const char* fileName);
/// Whether a call stalls now.
bool stalled();
/// Lets the stalled call (and any later one) go on.
void letGo();
/// From now on, the opens of the stalled thread (files and folders) are
/// counted.
void startCounting();
/// Those counted so far.
int counted();
}  // namespace slowfiles
