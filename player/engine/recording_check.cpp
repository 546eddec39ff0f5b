/*
 * Reads a recording to its end or first error on a worker thread and posts what it finds to the
 * user-interface thread. Start launches Walk, which posts through TellBegun during the reading and
 * posts the result once at the end. The atomics are shared by both threads, and the posted calls
 * hold their own reference to m_alive.
 */
#include "player/engine/recording_check.h"

#include "platform/ui/application.h"
#include "player/container/qvr_channel_reader.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kWalkNiceness = 10;
constexpr uint32_t kEverySlot = (1u << QVR_SLOT_COUNT) - 1;

} // namespace

RecordingCheck::RecordingCheck(std::string path, int32_t sync, Done done, uint32_t watched,
                               Begun begun)
    : m_path(std::move(path)), m_sync(sync), m_done(std::move(done)), m_watched(watched),
      m_begun(std::move(begun)) {}

// The flag is cleared first so that calls already posted do nothing when they arrive. The join
// must end before the members go, since Walk uses them.
RecordingCheck::~RecordingCheck() {
    m_alive->store(false);
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

// The thread stays joinable after its walk has ended, so one object makes one walk. m_running is
// set before the thread exists, or a very short walk could clear it too early.
void RecordingCheck::Start() {
    if (m_thread.joinable()) {
        return;
    }
    m_running = true;
    m_thread = std::thread(&RecordingCheck::Walk, this);
}

void RecordingCheck::TellBegun(int slot) {
    const std::shared_ptr<std::atomic<bool>> alive = m_alive;
    ui::PostToGuiThread([this, alive, slot] {
        if (alive->load() && m_begun) {
            m_begun(slot);
        }
    });
}

void RecordingCheck::Walk() {
    // This thread alone gives way to the graphs' threads and the window.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kWalkNiceness);
    std::unique_ptr<QvrChannelReader> reader;
    int32_t result = QvrChannelReader::open(m_path.c_str(), m_sync, &reader);
    if (result == 1 && reader) {
        // Every slot's objects, as the split collects them all.
        reader->want(kEverySlot);
        QvrChannelObject object;
        // Bit 0 is masked out, as slot 0 is no channel: a `watched` of 0b00111 leaves slots 1 and
        // 2 to be told, each once.
        uint32_t unseen = m_begun ? m_watched & ~1u : 0;
        do {
            result = reader->next(&object);
            ++m_objects;
            // A channel's first picture: the window is told at once, not at the end.
            if (result == 1 && !object.sound && object.slot > 0 && object.slot < QVR_SLOT_COUNT &&
                ((unseen >> object.slot) & 1)) {
                unseen &= ~(1u << object.slot);
                TellBegun(object.slot);
            }
        } while (result == 1 && !m_stop);
    }
    // Closes the reader before the result is posted, so `done` never runs while the walk still
    // holds it.
    reader.reset();
    if (m_stop) {
        m_running = false;
        return;
    }
    const int32_t found = result < 0 ? result : 0;
    const std::shared_ptr<std::atomic<bool>> alive = m_alive;
    const bool posted = ui::PostToGuiThread([this, alive, found] {
        if (!alive->load()) {
            return;
        }
        m_running = false;
        if (m_done) {
            m_done(found);
        }
    });
    // A call that was not posted never runs, so the flag is cleared here instead.
    if (!posted) {
        m_running = false;
    }
}
