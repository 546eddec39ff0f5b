#include "player/container/qvr_extract.h"

#include "platform/system/known_folders.h"
#include "platform/system/profile.h"
#include "player/container/qvr_errors.h"
#include "player/container/qvr_header.h"
#include "player/container/qvr_mapped_stream.h"
#include "player/container/qvr_object_stream.h"
#include "player/container/qvr_packet.h"
#include "player/container/qvr_recording.h"
#include "player/container/qvr_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint64_t kProgressEvery = 256;

// The reading ahead on a thread of its own pays where the split's threads (the parse, the
// reads, five outputs' writes) have this many processors to run on: a 1 GiB split took a
// fifth less time on four or more, the same on three and a fifth more on two.
constexpr int kProcessorsForReadThread = 4;

bool read_thread_pays() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 &&
           CPU_COUNT(&set) >= kProcessorsForReadThread;
}

// The split's side of the object stream: each whole object goes to its output's writer.
class Extraction : public QvrObjectSink {
public:
    Extraction(QvrFile* recording, int32_t sync, const QvrExtractOptions* options)
        : rec_(recording), sync_(sync), options_(options),
          replace_(options != nullptr && options->replace_existing != 0) {}

    int32_t run(const char* folder);
    int32_t take(const QvrMediaObject& object) override;

private:
    void keep_one_video_stream();
    void name_outputs(const char* folder);
    int32_t check_outputs();
    QvrFile* create_partial(const std::string& path, std::string* partial);
    int32_t open_outputs();
    int32_t publish();
    int32_t walk();
    int32_t start_time_line();
    int32_t finish();
    int32_t close_all();
    void fill_report();
    void remove_outputs();

    QvrFile* rec_;
    int32_t sync_;
    const QvrExtractOptions* options_;
    QvrOutputPlan plan_;
    std::unique_ptr<QvrObjectStream> objects_;
    const uint8_t* header_ = nullptr; // what the outputs' headers are made from
    std::vector<uint8_t> own_header_; // the recording's, other channels' streams padded out
    uint64_t header_size_ = 0;
    uint64_t spo_position_ = 0;
    uint64_t spo_size_ = 0;
    QvrWriterPtr writers_[QVR_SLOT_COUNT];
    bool replace_ = false;
    std::string paths_[QVR_SLOT_COUNT];    // the outputs' names; empty for none
    std::string partials_[QVR_SLOT_COUNT]; // where each is written until it is whole
    bool published_[QVR_SLOT_COUNT] = {};
    std::string refused_; // the output that stopped the split
};

// ASF_Padding_Object, as the file stores it.
constexpr uint8_t kPaddingGuid[16] = {0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45,
                                      0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};

// The file name of the recording, lower-cased, without its last four characters.
std::string base_name(const char* path) {
    std::string name = path != nullptr ? path : "";
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    name.resize(name.size() > 4 ? name.size() - 4 : 0);
    return name;
}

// A channel file carries one video stream: the one whose stream number sits at the
// recorder's fixed place, renumbered for its channel. A recording with one stream
// properties object per channel has the others too; in the outputs they become padding
// of the same size, so nothing behind them moves and no stream number repeats.
void Extraction::keep_one_video_stream() {
    const QvrHeader* header = rec_->header;
    auto position = [&](const QvrObject* o) {
        return static_cast<uint64_t>(o->full - header->bytes);
    };
    auto audio = [&](const QvrObject* o) { return spo_size_ != 0 && position(o) == spo_position_; };
    bool fixed_place = false; // a stream properties object holds the fixed stream number
    for (const QvrObject* o = header->first; o != nullptr; o = o->next) {
        if (o->type == QVR_GUID_STREAM_PROPERTIES && !audio(o)) {
            fixed_place = fixed_place || (position(o) <= QVR_STREAM_NUMBER_OFFSET &&
                                          QVR_STREAM_NUMBER_OFFSET < position(o) + o->size);
        }
    }
    if (!fixed_place) {
        return; // no stream the writers renumber: every one stays as it is
    }
    for (const QvrObject* o = header->first; o != nullptr; o = o->next) {
        const uint64_t at = position(o);
        if (o->type != QVR_GUID_STREAM_PROPERTIES || audio(o) ||
            (at <= QVR_STREAM_NUMBER_OFFSET && QVR_STREAM_NUMBER_OFFSET < at + o->size) ||
            at + sizeof(kPaddingGuid) > header_size_) {
            continue;
        }
        if (own_header_.empty()) {
            own_header_.assign(header_, header_ + header_size_);
        }
        std::memcpy(own_header_.data() + at, kPaddingGuid, sizeof(kPaddingGuid));
    }
    if (!own_header_.empty()) {
        header_ = own_header_.data();
    }
}

void Extraction::name_outputs(const char* folder) {
    const std::string dir = folder;
    const std::string base = base_name(rec_->path);
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        if (!plan_.outputs[slot]) {
            continue;
        }
        if (slot == QVR_WAV_SLOT) {
            paths_[slot] = dir + "/Audio1.wav";
        } else if (sync_) {
            paths_[slot] = dir + "/" + base + "_Video" + std::to_string(slot) + ".asf";
        } else {
            paths_[slot] = dir + "/Video" + std::to_string(slot) + ".qvr";
        }
    }
}

// Before anything is written: no output may be the recording itself, and an output that
// exists is replaced only when asked, and only when it is a regular file.
int32_t Extraction::check_outputs() {
    struct stat input {};
    const bool known = rec_->path != nullptr && stat(rec_->path, &input) == 0;
    for (const std::string& path : paths_) {
        struct stat info {};
        if (path.empty() || lstat(path.c_str(), &info) != 0) {
            continue;
        }
        struct stat target {};
        refused_ = path;
        if (known && stat(path.c_str(), &target) == 0 && target.st_dev == input.st_dev &&
            target.st_ino == input.st_ino) {
            return QVR_ERROR_OUTPUT_IS_INPUT;
        }
        if (!replace_ || !S_ISREG(info.st_mode)) {
            return QVR_ERROR_OUTPUT_EXISTS;
        }
        refused_.clear();
    }
    return 0;
}

// A fresh file beside `path` that no one else names, where the output is written until it
// is whole.
QvrFile* Extraction::create_partial(const std::string& path, std::string* partial) {
    const size_t slash = path.find_last_of('/');
    const std::string dir = path.substr(0, slash + 1);
    std::string name = path.substr(slash + 1);
    std::replace(name.begin(), name.end(), '.', '_');
    // Splits may run on several threads at once.
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *partial = dir + ".partial-" + name + "-" + std::to_string(getpid()) + "-" +
                   std::to_string(++counter);
        if (QvrFile* file = qvr_file_open(partial->c_str(), QVR_FOR_WRITING_CREATE)) {
            return file;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    partial->clear();
    return nullptr;
}

int32_t Extraction::open_outputs() {
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        const std::string& path = paths_[slot];
        if (path.empty()) {
            continue;
        }
        QvrFile* file = create_partial(path, &partials_[slot]);
        if (file == nullptr) {
            if (slot == QVR_WAV_SLOT) {
                objects_->set_output(slot, false); // the extraction goes on without the audio
                continue;
            }
            refused_ = path;
            std::printf(sync_ ? "Error opening file %s\n" : "Error opening file %s ..... \n",
                        path.c_str());
            return sync_ ? QVR_ERROR_FAIL_OPEN_FILE : 0;
        }
        writers_[slot].reset(
            qvr_writer_create(file, rec_, slot, sync_, slot == plan_.keep_slot ? 1 : 0));
        QvrWriter* writer = writers_[slot].get();
        if (writer == nullptr) {
            return QVR_ERROR_OUTOFMEM;
        }
        writer->resolution_code = plan_.resolution_code;
        const int32_t result =
            slot == QVR_WAV_SLOT
                ? qvr_writer_begin_wav(writer, plan_.audio_format)
                : qvr_writer_begin_video(writer, header_, header_size_, spo_position_, spo_size_);
        if (result < 0) {
            return result;
        }
    }
    return 1;
}

// Gives every whole output its name; an output that cannot have it fails the split.
int32_t Extraction::publish() {
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        if (partials_[slot].empty()) {
            continue;
        }
        const char* from = partials_[slot].c_str();
        const char* to = paths_[slot].c_str();
        // Replacing renames over the old file (a name, never followed); otherwise the
        // name must still be free.
        int renamed =
            replace_ ? rename(from, to) : renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
        if (renamed != 0 && !replace_ && (errno == EINVAL || errno == ENOSYS)) {
            renamed = link(from, to);
            if (renamed == 0) {
                unlink(from);
            }
        }
        if (renamed != 0) {
            refused_ = paths_[slot];
            return errno == EEXIST ? QVR_ERROR_OUTPUT_EXISTS : QVR_ERROR_FAIL_WRITE_FILE;
        }
        partials_[slot].clear();
        published_[slot] = true;
    }
    return 1;
}

int32_t Extraction::take(const QvrMediaObject& object) {
    QvrWriter* writer = writers_[object.slot].get();
    const QvrOutPayload payload{object.stream,     object.key,
                                object.number,     object.size,
                                object.pts,        object.spans,
                                object.span_count, static_cast<uint8_t>(object.lasting ? 1 : 0)};
    if (object.stream != 1) {
        ++writer->video_objects;
        return qvr_writer_place(writer, payload);
    }
    ++writer->audio_objects;
    writer->audio_bytes += object.size;
    if (object.slot == QVR_WAV_SLOT) {
        return qvr_writer_append_wav(writer, object.spans[0].bytes, object.size);
    }
    return qvr_writer_place(writer, payload);
}

int32_t Extraction::walk() {
    const uint64_t total = rec_->data_packets_count;
    for (;;) {
        const int32_t got = objects_->read_packet();
        if (got < 0) {
            std::printf("Error %d getting packet\n", got);
            return got;
        }
        if (got == 0) {
            return 0;
        }
        if (options_ != nullptr && options_->cancel != nullptr &&
            options_->cancel->load(std::memory_order_relaxed) != 0) {
            return QVR_ERROR_CANCELLED;
        }
        if (options_ != nullptr && options_->progress != nullptr &&
            rec_->packets_read % kProgressEvery == 0) {
            options_->progress(options_->progress_context, rec_->packets_read, total);
        }
        if (int32_t result = objects_->dispatch(); result < 0) {
            return result;
        }
    }
}

// One shift for every output, from the start of the recording (see the object stream).
int32_t Extraction::start_time_line() {
    const int32_t result = objects_->scan_start_times();
    for (int32_t slot = 1; slot < QVR_SLOT_COUNT; ++slot) {
        if (writers_[slot] != nullptr) {
            qvr_writer_set_time_shift(writers_[slot].get(), objects_->shift_ms());
        }
    }
    return result;
}

int32_t Extraction::finish() {
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        QvrWriter* writer = writers_[slot].get();
        if (writer == nullptr) {
            continue;
        }
        const int32_t flushed = qvr_flush_packet(writer);
        if (flushed < 0) {
            return flushed;
        }
        if (slot == QVR_WAV_SLOT) {
            if (int32_t result = qvr_finish_header(slot, writer, 0, 0); result < 0) {
                return result;
            }
            continue;
        }
        if (writer->packets_written == 0) {
            continue;
        }
        // The index first, so that the File Size written into the header counts it too.
        if (!sync_ || writer->keep_audio) {
            writer->index_preroll =
                std::min<uint64_t>(rec_->preroll, objects_->first_presentation());
            std::vector<uint8_t> index;
            int32_t result = qvr_build_index(writer, &index);
            if (result == 0) {
                result = qvr_write_index(writer, index.data(), index.size());
            }
            if (result < 0) {
                return result;
            }
        }
        if (int32_t result = qvr_finish_header(slot, writer, spo_position_, spo_size_);
            result < 0) {
            return result;
        }
    }
    return 1;
}

void Extraction::fill_report() {
    QvrExtractReport* report = options_ != nullptr ? options_->report : nullptr;
    if (report == nullptr) {
        return;
    }
    report->sync = sync_;
    report->shift_ms = objects_->shift_ms();
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        QvrOutputReport& out = report->outputs[slot];
        std::free(out.path);
        out = QvrOutputReport{};
        out.slot = slot;
        const QvrWriter* writer = writers_[slot].get();
        if (writer == nullptr) {
            continue;
        }
        out.path = strdup(paths_[slot].c_str());
        out.bytes = writer->file->file_size;
        out.audio_objects = writer->audio_objects;
        const int64_t first = objects_->first_ms(slot);
        if (first >= 0) {
            out.started = 1;
            out.start_seconds = static_cast<double>(first - objects_->shift_ms()) / 1000.0;
        }
        if (slot == QVR_WAV_SLOT) {
            out.finished = 1;
            out.packets = writer->audio_objects;
            out.frames =
                writer->wav_block_align != 0 ? writer->audio_bytes / writer->wav_block_align : 0;
            const uint64_t samples = out.frames * writer->wav_samples_per_block;
            out.seconds = writer->wav_samples_per_second != 0
                              ? static_cast<double>(samples) / writer->wav_samples_per_second
                              : 0;
        } else {
            out.finished = writer->packets_written > 0 ? 1 : 0;
            out.packets = writer->packets_written;
            out.frames = writer->video_objects;
            out.seconds = writer->last_end_time / 1000.0;
            out.has_index = out.finished && (!sync_ || writer->keep_audio) ? 1 : 0;
        }
    }
}

int32_t Extraction::close_all() {
    int32_t result = 0;
    for (QvrWriterPtr& writer : writers_) {
        if (qvr_writer_close(writer.release()) < 0) {
            result = QVR_ERROR_FAIL_WRITE_FILE;
        }
    }
    return result;
}

// Nothing of a split that failed is left to pass for a good file.
void Extraction::remove_outputs() {
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        if (!partials_[slot].empty()) {
            unlink(partials_[slot].c_str());
            partials_[slot].clear();
        }
        if (published_[slot]) {
            unlink(paths_[slot].c_str());
            published_[slot] = false;
        }
    }
    if (options_ != nullptr && options_->report != nullptr) {
        qvr_free_report(options_->report);
    }
}

int32_t Extraction::run(const char* folder) {
    if (int32_t result = qvr_plan_outputs(rec_, sync_, &plan_); result < 0) {
        return result;
    }
    header_ = qvr_header_bytes(rec_, &header_size_);
    spo_position_ = rec_->audio_spo_position;
    spo_size_ = rec_->audio_spo_size;
    keep_one_video_stream();
    objects_ = std::make_unique<QvrObjectStream>(rec_, plan_, this);
    // The split reads the whole recording: several packets per read(), made by a thread of
    // their own while this one parses and fills the writers, where there are processors
    // for it. Its size is checked once the walk is done (below), as for a map.
    const bool read_ahead = qvr_file_reads_ahead(rec_);
    const bool on_thread = qvr_file_reads_on_thread(rec_);
    qvr_file_read_ahead(rec_, true);
    qvr_file_read_on_thread(rec_, (options_ == nullptr || options_->read_on_thread != 0) &&
                                      read_thread_pays());
    name_outputs(folder);
    int32_t result = check_outputs();
    if (result == 0) {
        result = open_outputs();
    }
    if (result == 1) {
        if ((result = start_time_line()) < 0) {
            // the recording cannot be read from its first packet
        } else {
            result = walk();
            if (options_ != nullptr && options_->progress != nullptr) {
                options_->progress(options_->progress_context, rec_->packets_read,
                                   rec_->data_packets_count);
            }
            if (result == 0) {
                result = finish();
            }
        }
    }
    // A write that failed anywhere fails the whole split: the batches still being written
    // are waited for to know.
    for (const QvrWriterPtr& writer : writers_) {
        if (writer != nullptr && qvr_writer_settle(writer.get()) < 0) {
            result = QVR_ERROR_FAIL_WRITE_FILE;
        }
    }
    // A recording that shrank or failed while it was read gave zeros, or failed writes,
    // for the bytes it no longer had: that is the error to report.
    const int32_t read_status = qvr_stream_status(&rec_->stream, true);
    if (read_status < 0) {
        result = read_status;
    }
    qvr_file_read_on_thread(rec_, on_thread); // stops the thread
    qvr_file_read_ahead(rec_, read_ahead);
    if (result == 1) {
        fill_report();
    }
    if (close_all() < 0 && result == 1) {
        result = QVR_ERROR_FAIL_WRITE_FILE;
    }
    if (result == 1) {
        result = publish();
    }
    if (result != 1) {
        remove_outputs();
    }
    QvrExtractReport* report = options_ != nullptr ? options_->report : nullptr;
    if (report != nullptr && !refused_.empty() && result != 1) {
        std::free(report->refused);
        report->refused = strdup(refused_.c_str());
    }
    return result;
}

} // namespace

bool qvr_read_sync_setting() {
    const std::string path = sys::ProgramSettingsFile(sys::ExecutableFolder(), "Config.INI");
    return GetPrivateProfileInt("SYS_SETTING", "iSupportAVSyncFunc", 0, path.c_str()) == 1;
}

int32_t qvr_extract_channels(QvrFile* recording, const char* folder,
                             const QvrExtractOptions* options) {
    if (recording == nullptr || folder == nullptr || recording->data == nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    int32_t sync = options != nullptr ? options->sync : QVR_SYNC_FROM_SETTING;
    if (sync == QVR_SYNC_FROM_SETTING) {
        sync = qvr_read_sync_setting() ? QVR_SYNC_ON : QVR_SYNC_OFF;
    }
    Extraction extraction(recording, sync == QVR_SYNC_ON ? 1 : 0, options);
    return extraction.run(folder);
}

void qvr_free_report(QvrExtractReport* report) {
    if (report == nullptr) {
        return;
    }
    for (QvrOutputReport& out : report->outputs) {
        std::free(out.path);
        out = QvrOutputReport{};
    }
    std::free(report->refused);
    report->refused = nullptr;
}