#pragma once
// Real-time scheduling for the thread that feeds the output device. Under load a thread of
// ordinary priority can be kept off the CPU longer than the device's buffer lasts, and the gap
// is heard as a dropout; a real-time thread runs ahead of every ordinary one.
//
// Where the system refuses (no root, no RLIMIT_RTPRIO, no RealtimeKit), the thread keeps its
// ordinary priority and plays on: nothing is reported, as for every other failure.

#include <sys/types.h>

#include <atomic>
#include <memory>

namespace selvio {

// The priority asked for: above every ordinary thread, below the sound servers' own threads
// (PulseAudio asks for 5 and more, PipeWire for 20 and more through RealtimeKit's limit).
inline constexpr int kAudioThreadPriority = 4;

// The calling thread's id, for handing to askRealtimeKit from another thread.
pid_t currentThreadId();

// The calling thread asks the kernel directly (allowed for root or within RLIMIT_RTPRIO). A
// single system call that does not wait, so the audio thread itself may make it once. True at
// once, and nothing changed, for a thread that already runs real-time.
bool makeCurrentThreadRealtime();

// Asks RealtimeKit (the desktop's D-Bus service) to make the thread real-time, without waiting
// for the answer: the device is opened at start-up and again at a press after a server came
// back, and neither may wait on the bus. granted turns true when the answer is a grant; it is
// shared so that an answer arriving after the output has gone writes nowhere harmful. Needs the
// calling thread's event loop to hear the answer.
void askRealtimeKit(pid_t thread, std::shared_ptr<std::atomic<bool>> granted);

}  // namespace selvio
