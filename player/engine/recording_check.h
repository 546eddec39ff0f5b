// The check walk of a recording opened for playback: every packet read through on a thread
// of its own, object by object as the split reads them, so that a broken packet the
// graphs would meet only when playback gets there is told at once. The walk reads with a
// file object of its own and a lowered priority, so that the graphs' reading and the
// window come first.
//
// Threads: Start, Cancel and the destructor belong to the user-interface thread; the walk
// runs on its own thread, and what it found is handed to `done` on the user-interface
// thread (posted), never after the object is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class RecordingCheck {
public:
    // `done` gets 0 when the whole recording reads cleanly, else the QVR_ERROR_* code met
    // (also one of opening it).
    using Done = std::function<void(int32_t result)>;
    // `begun` gets each channel slot (1-4) of `watched` (bit n for slot n) as soon as the
    // walk meets its first picture: a channel that begins after the reader's start scan.
    using Begun = std::function<void(int slot)>;
    RecordingCheck(std::string path, int32_t sync, Done done, uint32_t watched = 0,
                   Begun begun = {});
    // Stops the walk and waits for its thread; `done` is not called after this.
    ~RecordingCheck();
    RecordingCheck(const RecordingCheck&) = delete;
    RecordingCheck& operator=(const RecordingCheck&) = delete;

    void Start();
    // True from Start until `done` was called (or the walk was stopped).
    bool Running() const { return m_running; }
    // Objects read so far (any thread).
    uint64_t ObjectsRead() const { return m_objects; }

private:
    void Walk();
    void TellBegun(int slot);

    std::string m_path;
    int32_t m_sync;
    Done m_done;
    uint32_t m_watched;
    Begun m_begun;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<uint64_t> m_objects{0};
    // Cleared by the destructor: a result posted before then is dropped on arrival.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};
