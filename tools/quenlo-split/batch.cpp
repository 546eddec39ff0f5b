/*
 * Splits several recordings at once, each in a forked child, and collects the results in the
 * parent. RunBatch makes a Job for each recording, keeps children running up to the limit and
 * polls their pipes. A child works through SplitInChild and SplitInto and reports with Say, in
 * tagged lines that Take applies to the Job. The end of the pipe tells the parent to collect the
 * child, whose exit status then decides success. Jobs keep the order of the command line, so the
 * closing output does too, whichever child ends first.
 */
#include "batch.h"

#include "player/container/qvr_errors.h"
#include "player/container/qvr_extract.h"
#include "player/container/qvr_recording.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A child's messages to the batch, one a line: "P done total", "J json", "E text".
void Say(int fd, const std::string& line) {
    const std::string text = line + "\n";
    size_t at = 0;
    while (at < text.size()) {
        // A write may accept only part of the text, so the loop carries on from the first
        // unwritten byte. On an error the rest of the message is dropped.
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n <= 0) {
            return;
        }
        at += static_cast<size_t>(n);
    }
}

struct ChildContext {
    int fd;
};

void ChildProgress(void* context, uint64_t done, uint64_t total) {
    const auto* child = static_cast<ChildContext*>(context);
    Say(child->fd, "P " + std::to_string(done) + " " + std::to_string(total));
}

int SplitInto(const BatchOptions& options, const std::string& recording, const std::string& folder,
              int fd, bool side_by_side);

// The split of one recording, in the child process (the container keeps one recording
// per process), `side_by_side` when other splits run meanwhile; answers its exit status.
int SplitInChild(const BatchOptions& options, const std::string& recording,
                 const std::string& folder, int fd, bool side_by_side) {
    std::error_code error;
    // Noted before the folder is created, so that a failed split removes only a folder that was
    // not there before.
    const bool made = !fs::exists(folder, error);
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder)) {
        Say(fd, "E cannot make the folder " + folder);
        return 1;
    }
    const int status = SplitInto(options, recording, folder, fd, side_by_side);
    if (status != 0 && made) {
        fs::remove(folder, error); // only when the failed split left it empty
    }
    return status;
}

int SplitInto(const BatchOptions& options, const std::string& recording, const std::string& folder,
              int fd, bool side_by_side) {
    QvrFile* file = nullptr;
    int32_t result = qvr_open_recording(recording.c_str(), &file);
    if (result < 0) {
        qvr_file_close(file);
        Say(fd, std::string("E ") + qvr_error_name(result));
        return 1;
    }
    // The context and the report are locals that the extraction reaches through pointers, so both
    // must stay in scope until it returns.
    ChildContext context{fd};
    QvrExtractReport report{};
    QvrExtractOptions extract;
    extract.sync = options.sync;
    extract.progress = ChildProgress;
    extract.progress_context = &context;
    extract.report = &report;
    extract.replace_existing = options.force ? 1 : 0;
    // Reading moves to a thread only when this split has no others running beside it.
    extract.read_on_thread = side_by_side ? 0 : 1;
    result = qvr_extract_channels(file, folder.c_str(), &extract);
    qvr_file_close(file);
    int status = 0;
    // Tested before the general error, so that the message can name the file in the way. After
    // that, a negative result is an error, zero means a channel file could not be created, and a
    // positive one is success.
    if (result == QVR_ERROR_OUTPUT_EXISTS && report.refused) {
        Say(fd, std::string("E ") + report.refused + " exists (--force replaces it)");
        status = 1;
    } else if (result < 0) {
        Say(fd, std::string("E ") + qvr_error_name(result));
        status = 1;
    } else if (result == 0) {
        Say(fd, "E a channel file could not be created");
        status = 1;
    } else {
        for (const QvrOutputReport& out : report.outputs) {
            if (out.path) {
                Say(fd, "J " + OutputJson(recording, out));
            }
        }
    }
    // The refused name and the output paths are read from the report, so it is freed only after
    // the messages are sent.
    qvr_free_report(&report);
    return status;
}

struct Job {
    std::string recording;
    std::string folder;
    // Stays -1 until the fork succeeds, which StatusLine shows as waiting.
    pid_t pid = -1;
    // The pipe's read end, or -1 before the start and after the end; RunBatch polls only jobs that
    // have one.
    int fd = -1;
    std::string pending; // a line not yet whole
    uint64_t done = 0, total = 0;
    // Finished JSON lines, held until all children are done so that the records of different
    // recordings do not mix.
    std::vector<std::string> records;
    std::string error;
    bool finished = false;
    bool ok = false;
    uint64_t bytes = 0;
    int files = 0;
};

// A line is a tag letter, a space and the rest, so the content starts at index 2 and anything
// shorter than two characters is ignored.
void Take(Job& job, const std::string& line) {
    if (line.size() < 2) {
        return;
    }
    const std::string rest = line.substr(2);
    if (line[0] == 'P') {
        std::sscanf(rest.c_str(), "%" SCNu64 " %" SCNu64, &job.done, &job.total);
    } else if (line[0] == 'J') {
        job.records.push_back(rest);
        ++job.files;
        // The key with its quotes and colon is eight characters long, hence at + 8, and the number
        // ends at the next comma. A file name cannot match it by accident, because JsonString puts
        // a backslash before each quote.
        const size_t at = rest.find("\"bytes\":");
        if (at != std::string::npos) {
            job.bytes += std::strtoull(rest.c_str() + at + 8, nullptr, 10);
        }
    } else if (line[0] == 'E') {
        job.error = rest;
    }
}

std::string StatusLine(const Job& job) {
    const std::string name = fs::path(job.recording).filename().string();
    // Checked before the pid, since a job that could not be started is finished while its pid is
    // still -1.
    if (!job.finished) {
        if (job.pid < 0) {
            return name + ": waiting";
        }
        // The total is zero until the first progress message, so the test avoids a division by
        // zero. 512 of 2048 packets shows as 25%.
        const int percent = job.total ? static_cast<int>(job.done * 100 / job.total) : 0;
        return name + ": " + std::to_string(percent) + "%";
    }
    if (!job.ok) {
        // A child that died without sending an E line leaves the error empty and gets the general
        // text.
        return name + ": failed: " + (job.error.empty() ? "the split ended" : job.error);
    }
    return name + ": split into " + job.folder + " (" + std::to_string(job.files) + " files, " +
           std::to_string(job.bytes) + " bytes)";
}

// Each recording's own folder: its name without the extension, "-2", "-3" ... for a
// name two recordings share.
std::vector<std::string> FoldersFor(const std::vector<std::string>& recordings,
                                    const std::string& parent) {
    // One folder per recording in the same order, because RunBatch pairs the two lists by index.
    std::vector<std::string> folders;
    std::map<std::string, int> seen;
    for (const std::string& recording : recordings) {
        std::string stem = fs::path(recording).stem().string();
        // A name that would lead out of DIR ("...qvr" has the stem "..") is no folder name.
        if (stem.empty() || stem == "." || stem == "..") {
            stem = "recording";
        }
        const int n = ++seen[stem];
        folders.push_back(
            (fs::path(parent) / (n == 1 ? stem : stem + "-" + std::to_string(n))).string());
    }
    return folders;
}

} // namespace

// The path must not be null; callers skip outputs without one. An output that never started counts
// from 0, and the end is start plus length: 1.5 and 10 seconds give 1.500 and 11.500.
std::string OutputJson(const std::string& recording, const QvrOutputReport& out) {
    char numbers[256];
    const double start = out.started ? out.start_seconds : 0.0;
    std::snprintf(numbers, sizeof numbers,
                  "\"slot\":%d,\"bytes\":%" PRIu64 ",\"packets\":%" PRIu64 ",\"frames\":%" PRIu64
                  ",\"start\":%.3f,\"end\":%.3f",
                  out.slot, out.bytes, out.packets, out.frames, start, start + out.seconds);
    return "{\"recording\":" + JsonString(recording) + ",\"path\":" + JsonString(out.path) + "," +
           numbers + "}";
}

int RunBatch(const BatchOptions& options) {
    // Filled completely before the loop starts. The loop keeps references and pointers to its
    // elements, which a later push_back could invalidate.
    std::vector<Job> jobs;
    const std::vector<std::string> folders = FoldersFor(options.recordings, options.folder);
    for (size_t i = 0; i < options.recordings.size(); ++i) {
        Job job;
        job.recording = options.recordings[i];
        job.folder = folders[i];
        jobs.push_back(job);
    }
    // hardware_concurrency may answer 0 when the count is unknown; without the minimum of 1 no
    // child would ever start.
    const int width = options.jobs > 0
                          ? options.jobs
                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const bool terminal = isatty(STDERR_FILENO) != 0;
    size_t next = 0;
    int running = 0;
    bool drawn = false;
    const auto draw = [&] {
        if (!terminal) {
            return;
        }
        if (drawn) {
            // Moves the cursor up one line per job so the block is redrawn in place. The first
            // drawing has nothing above it to overwrite.
            std::fprintf(stderr, "\033[%zuA", jobs.size());
        }
        for (const Job& job : jobs) {
            std::fprintf(stderr, "\r\033[K%s\n", StatusLine(job).c_str());
        }
        drawn = true;
    };
    // Empties stdout's buffer before the first fork, so children do not inherit a copy of pending
    // text.
    std::fflush(stdout);
    while (next < jobs.size() || running > 0) {
        while (running < width && next < jobs.size()) {
            Job& job = jobs[next++];
            int pipes[2];
            if (pipe(pipes) != 0) {
                job.finished = true;
                job.error = "cannot start";
                continue;
            }
            const pid_t pid = fork();
            if (pid == 0) {
                close(pipes[0]);
                const bool side_by_side = width > 1 && jobs.size() > 1;
                // _exit ends the child without running the parent's exit handlers or flushing the
                // stdio buffers copied by the fork.
                _exit(SplitInChild(options, job.recording, job.folder, pipes[1], side_by_side));
            }
            // The parent must drop its write end before the next fork. Otherwise it, and later
            // children that inherit it, would hold the pipe open and the read below would never
            // see its end.
            close(pipes[1]);
            if (pid < 0) {
                close(pipes[0]);
                job.finished = true;
                job.error = "cannot start";
                continue;
            }
            job.pid = pid;
            job.fd = pipes[0];
            ++running;
        }
        draw();
        std::vector<pollfd> watched;
        std::vector<Job*> owners;
        for (Job& job : jobs) {
            if (job.fd >= 0) {
                watched.push_back({job.fd, POLLIN, 0});
                owners.push_back(&job);
            }
        }
        // Happens when none of the jobs tried could be started; the outer condition then decides
        // whether any are left.
        if (watched.empty()) {
            continue;
        }
        // The timeout lets the progress lines be redrawn even while no child sends anything.
        poll(watched.data(), watched.size(), 200);
        for (size_t i = 0; i < watched.size(); ++i) {
            // A child's exit can show up as POLLHUP alone, and it is the read after it that
            // returns 0 and leads to the clean-up.
            if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            Job& job = *owners[i];
            char buffer[4096];
            const ssize_t n = read(job.fd, buffer, sizeof buffer);
            if (n > 0) {
                job.pending.append(buffer, static_cast<size_t>(n));
                size_t end;
                // One read can end inside a line: "P 1 20" waits in pending until "48" and the
                // newline arrive, and only then does Take see it.
                while ((end = job.pending.find('\n')) != std::string::npos) {
                    Take(job, job.pending.substr(0, end));
                    job.pending.erase(0, end + 1);
                }
                continue;
            }
            close(job.fd);
            job.fd = -1;
            int status = 0;
            waitpid(job.pid, &status, 0);
            job.finished = true;
            // A child killed by a signal counts as failed, whatever it had reported before.
            job.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            --running;
        }
    }
    // The last child's end came after the previous drawing, so one more is needed to show it.
    draw();
    bool all = true;
    for (const Job& job : jobs) {
        all = all && job.ok;
        // With --json, stdout gets the records and failures go to stderr. Without it, a terminal
        // already shows the status lines, so they are printed only when stderr is not one.
        if (options.json) {
            for (const std::string& record : job.records) {
                std::printf("%s\n", record.c_str());
            }
        } else if (!terminal) {
            std::printf("%s\n", StatusLine(job).c_str());
        }
        if (!job.ok && options.json) {
            std::fprintf(stderr, "quenlo-split: %s\n", StatusLine(job).c_str());
        }
    }
    return all ? 0 : 1;
}
