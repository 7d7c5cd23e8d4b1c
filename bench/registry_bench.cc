// The registry's operations end to end, through the CodeUnitRegistry facade, on generated
// registries (bench/generated_registry.h), each beside its floor measured in the same run on the
// same threads:
// - reads against the read floor: list the unit files with readdir, open each relative to the
//   directory, read it into its thread's reused buffer, parse it with simdjson and test the two
//   terms of the filter on the parsed document;
// - writes against writing the very files (and bytes) the operation wrote, each as a temporary
//   file opened relative to the directory, written, fdatasync'd and renamed over the target,
//   with one fsync of the directory at the end; an operation that loads the whole registry first
//   (create, create_batch) has the read floor added to that;
// - the peak memory of a filtered find_all, taken in a fresh process, against the registry's
//   bytes on disk.
// Each figure is the best of several runs, an operation and its floor taking turns; after every
// run that wrote, the generated files are put back and the file system synced, untimed.
//
//   registry_bench [--reps N] [COUNT...]     the table for registries of COUNT units
//                                            (default 1000 20000)
//   registry_bench generate ROOT COUNT       a registry under the existing directory ROOT, and
//                                            ROOT/workload.json: {"filter": the two-term filter,
//                                            "single": the unit to create, "batch": [...]}
//   registry_bench floor ROOT COUNT [--reps N]
//                                            the floors of the same operations on that registry,
//                                            as one JSON object (for bench/python_bench.py)
//   registry_bench reset ROOT COUNT          puts the generated files back
//   registry_bench peak ROOT                 the RSS high-water growth of one filtered find_all

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench/generated_registry.h"
#include "core/registry/registry.h"
#include "core/storage/paths.h"
#include "core/types/records.h"
#include "core/validation/validation.h"

namespace vemo::bench {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kThreads = 8;
constexpr int kBatchSize = 1000;
// Two terms that select one generated unit in twenty.
constexpr std::string_view kFilter =
    "source.objectType = 'table' AND codeStatus.conversion.status = 'completed'";
// One generated unit in five.
constexpr std::string_view kUpdateFilter = "source.objectType = 'table'";

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// The value of a facade call, or an exception naming the call and its error.
template <typename T>
T checked(Result<T> result, std::string_view call) {
  if (!result) fail(fmt::format("{} failed: {}", call, result.error().message()));
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

CodeUnit code_unit(const json& value) {
  auto unit = CodeUnit::from_json_value(value);
  if (!unit) fail("generated unit does not decode: " + unit.error().to_string());
  return std::move(*unit);
}

// The first unit beyond a registry of `count`, alone, and the batch of the next kBatchSize.
json new_unit(int count) { return generated_unit(count, count + 1); }
json new_batch(int count) {
  json batch = json::array();
  for (int n = count; n < count + kBatchSize; ++n) {
    batch.push_back(generated_unit(n, count + kBatchSize));
  }
  return batch;
}

// --- Files -----------------------------------------------------------------------------------
// The floors do what a plain reader and writer of the registry would: the directory opened once,
// listed with readdir, every file opened relative to it, one buffer per thread.

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

Fd open_directory(const fs::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) fail("cannot open " + dir.string());
  return fd;
}

// The names of the regular *.json files of a directory, listed with readdir, and the directory's
// descriptor, open while the value lives, for opening them.
class UnitFiles {
 public:
  explicit UnitFiles(const fs::path& dir) : dir_(::opendir(dir.c_str())) {
    if (dir_ == nullptr) fail("cannot list " + dir.string());
    constexpr std::string_view kSuffix = ".json";
    while (const dirent* entry = ::readdir(dir_)) {
      const std::string_view name = entry->d_name;
      if (name.size() > kSuffix.size() && name.ends_with(kSuffix) && is_regular(*entry)) {
        starts_.push_back(names_.size());
        names_.append(name).push_back('\0');
      }
    }
  }
  UnitFiles(const UnitFiles&) = delete;
  UnitFiles& operator=(const UnitFiles&) = delete;
  ~UnitFiles() { ::closedir(dir_); }

  int fd() const { return ::dirfd(dir_); }
  std::size_t size() const { return starts_.size(); }
  const char* name(std::size_t i) const { return names_.data() + starts_[i]; }

 private:
  // The entry's type as readdir gives it; a file system that does not give it is asked.
  bool is_regular(const dirent& entry) const {
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return entry.d_type == DT_REG;
    struct stat status {};
    return ::fstatat(::dirfd(dir_), entry.d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
  }

  DIR* dir_;
  std::string names_;  // each name ended by a NUL
  std::vector<std::size_t> starts_;
};

// Reads the whole file `name` of the directory `dir` (or AT_FDCWD and a path) into `buffer`,
// grown, never shrunk, keeping `padding` spare bytes beyond the text, and returns its size. Read
// into what the buffer already holds: a regular file's read comes back short only at its end,
// so a file that fits takes one read and no stat (a text cut short would fail its parse).
std::size_t read_at(int dir, const char* name, std::vector<char>& buffer, std::size_t padding) {
  constexpr std::size_t kFirstCapacity = 64 * 1024;  // well above a generated unit's 4 KB
  const Fd fd(::openat(dir, name, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) fail(fmt::format("cannot open {}", name));
  if (buffer.size() < padding + kFirstCapacity) buffer.resize(padding + kFirstCapacity);
  std::size_t size = 0;
  for (;;) {
    const std::size_t capacity = buffer.size() - padding;
    const ssize_t got = ::read(fd.get(), buffer.data() + size, capacity - size);
    if (got < 0) fail(fmt::format("cannot read {}", name));
    size += static_cast<std::size_t>(got);
    if (size < capacity) return size;
    buffer.resize(2 * buffer.size());
  }
}

std::string read_file(const fs::path& path) {
  std::vector<char> buffer;
  const std::size_t size = read_at(AT_FDCWD, path.c_str(), buffer, 0);
  return std::string(buffer.data(), size);
}

struct WrittenFile {
  std::string name;  // in the registry's directory
  std::string bytes;
};

// What a write puts on stable storage: a temporary file beside the target, written, its data
// synced, renamed over the target; all relative to the directory `dir`.
void write_at(int dir, const WrittenFile& file) {
  constexpr std::string_view kSuffix = ".floor-tmp";
  std::array<char, NAME_MAX + 1> temporary{};
  if (file.name.size() + kSuffix.size() > NAME_MAX) fail("name too long: " + file.name);
  std::copy(kSuffix.begin(), kSuffix.end(),
            std::copy(file.name.begin(), file.name.end(), temporary.begin()));
  {
    const Fd fd(
        ::openat(dir, temporary.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) fail(fmt::format("cannot create {}", temporary.data()));
    for (std::string_view bytes = file.bytes; !bytes.empty();) {
      const ssize_t put = ::write(fd.get(), bytes.data(), bytes.size());
      if (put <= 0) fail(fmt::format("cannot write {}", temporary.data()));
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    if (::fdatasync(fd.get()) != 0) fail(fmt::format("cannot sync {}", temporary.data()));
  }
  if (::renameat(dir, temporary.data(), dir, file.name.c_str()) != 0) {
    fail(fmt::format("cannot rename {}", temporary.data()));
  }
}

// --- Floors ----------------------------------------------------------------------------------

// Reads and parses unit files on one thread, reusing its buffer and parser across files.
class FloorParser {
 public:
  // Whether the document of the file `name` of the directory `dir` satisfies both terms of
  // kFilter. Throws when the file cannot be read or parsed.
  bool selects(int dir, const char* name) {
    const std::size_t size = read_at(dir, name, buffer_, simdjson::SIMDJSON_PADDING);
    simdjson::dom::element document;
    const auto* data = reinterpret_cast<const std::uint8_t*>(buffer_.data());
    if (auto error = parser_.parse(data, size, false).get(document)) {
      fail(fmt::format("{}: {}", name, simdjson::error_message(error)));
    }
    return text_is(document["source"]["objectType"], "table") &&
           text_is(document["codeStatus"]["conversion"]["status"], "completed");
  }

 private:
  static bool text_is(simdjson::simdjson_result<simdjson::dom::element> value,
                      std::string_view expected) {
    std::string_view text;
    return value.get(text) == simdjson::SUCCESS && text == expected;
  }

  std::vector<char> buffer_;
  simdjson::dom::parser parser_;
};

// The read floor: lists the unit files of `dir`, reads, parses and tests each on the pool, and
// returns how many the filter selects.
std::size_t read_floor(const fs::path& dir) {
  const UnitFiles files(dir);
  tbb::enumerable_thread_specific<FloorParser> parsers;
  std::atomic<std::size_t> selected = 0;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, files.size()),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      auto& parser = parsers.local();
                      std::size_t found = 0;
                      for (auto i = range.begin(); i != range.end(); ++i) {
                        found += parser.selects(files.fd(), files.name(i)) ? 1 : 0;
                      }
                      selected += found;
                    });
  return selected;
}

// The write floor: the files written atomically on the pool, then the directory synced once.
void write_floor(const fs::path& dir, std::span<const WrittenFile> files) {
  const Fd directory = open_directory(dir);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, files.size()),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (auto i = range.begin(); i != range.end(); ++i) {
                        write_at(directory.get(), files[i]);
                      }
                    });
  if (::fsync(directory.get()) != 0) fail("cannot sync " + dir.string());
}

// --- The generated registry ------------------------------------------------------------------

// The position of a generated unit's file name ("unit-00042.json" is 42), or -1.
int unit_number(std::string_view name) {
  constexpr std::string_view kPrefix = "unit-", kSuffix = ".json";
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return -1;
  name = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  int n = -1;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), n);
  return error == std::errc{} && end == name.data() + name.size() && name.size() == 5 ? n : -1;
}

// Puts the generated files of <root>/registry back: removes the files that are not generated
// units (the units created since, temporary files), rewrites the generated ones whose bytes
// differ, then syncs the file system so that the next figure does not pay for this write-back.
// Returns the files that differed, with the bytes they held: what the last write wrote.
std::vector<WrittenFile> reset_registry(const fs::path& root,
                                        const std::vector<std::string>& texts) {
  const fs::path dir = registry::registry_dir(root);
  std::vector<WrittenFile> written;
  std::vector<char> present(texts.size(), 0);
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().filename() == ".gitignore") continue;
    const int n = unit_number(entry.path().filename().string());
    std::string bytes = read_file(entry.path());
    if (n >= 0 && n < static_cast<int>(texts.size())) {
      present[static_cast<std::size_t>(n)] = 1;
      if (bytes == texts[static_cast<std::size_t>(n)]) continue;
      std::ofstream(entry.path(), std::ios::binary | std::ios::trunc)
          << texts[static_cast<std::size_t>(n)];
    } else {
      fs::remove(entry.path());
    }
    written.push_back({entry.path().filename().string(), std::move(bytes)});
  }
  for (std::size_t n = 0; n < texts.size(); ++n) {
    if (!present[n]) {
      std::ofstream(dir / (unit_id(static_cast<int>(n)) + ".json"), std::ios::binary) << texts[n];
    }
  }
  if (::syncfs(open_directory(dir).get()) != 0) fail("cannot sync " + dir.string());
  std::sort(written.begin(), written.end(),
            [](const WrittenFile& a, const WrittenFile& b) { return a.name < b.name; });
  return written;
}

// --- Measuring -------------------------------------------------------------------------------

double elapsed_ms(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

struct Timing {
  double op_ms = std::numeric_limits<double>::infinity();
  double floor_ms = std::numeric_limits<double>::infinity();
  // The read floor's part of floor_ms, for the writes that load the registry first.
  double floor_read_ms = std::numeric_limits<double>::infinity();
};

// The best of `reps` runs of the operation and of its floor, taking turns, the operation first.
// `prepare` runs untimed before each run of the operation, `restore` after every run of either.
struct Steps {
  std::function<void()> op;
  std::function<void()> floor;
  std::function<void()> prepare = [] {};
  std::function<void()> restore = [] {};
};

Timing measure(int reps, const Steps& steps) {
  Timing timing;
  for (int rep = 0; rep < reps; ++rep) {
    steps.prepare();
    timing.op_ms = std::min(timing.op_ms, elapsed_ms(steps.op));
    steps.restore();
    timing.floor_ms = std::min(timing.floor_ms, elapsed_ms(steps.floor));
    steps.restore();
  }
  return timing;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return fmt::format("{} {} {}", one, five, fifteen);
}

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS").
std::int64_t status_bytes(std::string_view field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stoll(line.substr(field.size() + 1)) * 1024;
    }
  }
  fail(fmt::format("no {} in /proc/self/status", field));
}

struct Row {
  std::string operation;
  std::string figure;
  std::string floor;
  double ratio = 0;
  std::string floor_is;
};

std::string ms(double value) { return fmt::format("{:.1f} ms", value); }
std::string megabytes(double bytes) { return fmt::format("{:.1f} MB", bytes / 1e6); }

Row timed_row(std::string operation, const Timing& timing, std::string floor_is) {
  return {std::move(operation), ms(timing.op_ms), ms(timing.floor_ms),
          timing.op_ms / timing.floor_ms, std::move(floor_is)};
}

// A write that loads the registry against the read part of its floor only.
Row against_read_alone(std::string_view operation, const Timing& timing) {
  return {fmt::format("{}, against the read alone", operation), ms(timing.op_ms),
          ms(timing.floor_read_ms), timing.op_ms / timing.floor_read_ms,
          "read + parse + terms (the writes left out)"};
}

void print_table(const std::vector<Row>& rows) {
  fmt::print("{:<58} {:>11} {:>11} {:>7}  {}\n", "operation", "figure", "floor", "ratio",
             "floor measured as");
  for (const Row& row : rows) {
    fmt::print("{:<58} {:>11} {:>11} {:>7.2f}  {}\n", row.operation, row.figure, row.floor,
               row.ratio, row.floor_is);
  }
}

// --- The operations --------------------------------------------------------------------------

// A registry generated for the benchmark under `root`, and the facade opened on it.
class Bench {
 public:
  // `texts` holds the generated file of unit n at position n.
  Bench(fs::path root, std::vector<std::string> texts, int reps)
      : root_(std::move(root)),
        dir_(registry::registry_dir(root_)),
        count_(static_cast<int>(texts.size())),
        reps_(reps),
        texts_(std::move(texts)),
        registry_(checked(CodeUnitRegistry::open(root_.string()), "open")) {}

  std::int64_t bytes() const {
    std::int64_t sum = 0;
    for (const auto& text : texts_) sum += static_cast<std::int64_t>(text.size());
    return sum;
  }

  void reset() { reset_registry(root_, texts_); }

  // find_all with the two-term filter, or without one, against the read floor.
  Timing find_all(bool filtered) {
    std::size_t found = 0, selected = 0;
    const Timing timing =
        measure(reps_, {.op =
                            [&] {
                              FindOptions options;
                              if (filtered) options.filter = std::string(kFilter);
                              found = checked(registry_.find_all(options), "find_all").size();
                            },
                        .floor = [&] { selected = read_floor(dir_); }});
    const std::size_t expected = filtered ? selected : static_cast<std::size_t>(count_);
    if (found != expected) fail(fmt::format("find_all found {} units, not {}", found, expected));
    return timing;
  }

  Timing refresh_dependencies(std::size_t& written) {
    written = 0;
    return measure(reps_, {.op = [&] { checked(registry_.refresh_dependencies(), "refresh"); },
                           .floor = [&] { read_floor(dir_); },
                           .restore = [&] { written += reset_registry(root_, texts_).size(); }});
  }

  Timing validate_none() {
    const ChecksumMode none = checked(ChecksumMode::parse("none"), "ChecksumMode::parse");
    ValidationResult result;
    const Timing timing =
        measure(reps_, {.op = [&] { result = checked(registry_.validate(none), "validate"); },
                        .floor = [&] { read_floor(dir_); }});
    if (result.files_checked != static_cast<std::uint64_t>(count_) || !result.is_valid) {
      fail(fmt::format("validate checked {} files and found {} issues, the first: {}",
                       result.files_checked, result.issues.size(),
                       result.issues.empty() ? "" : result.issues.front().message));
    }
    return timing;
  }

  // A write operation against the same files written, after the read floor when `loads`. The
  // files are those the operation's first run wrote.
  Timing write(const std::function<void()>& prepare, const std::function<void()>& op, bool loads,
               std::vector<WrittenFile>& written) {
    written.clear();
    double read_ms = std::numeric_limits<double>::infinity();
    Timing timing =
        measure(reps_, {.op = op,
                        .floor =
                            [&] {
                              if (loads)
                                read_ms = std::min(read_ms, elapsed_ms([&] { read_floor(dir_); }));
                              write_floor(dir_, written);
                            },
                        .prepare = prepare,
                        .restore =
                            [&] {
                              auto files = reset_registry(root_, texts_);
                              if (written.empty()) written = std::move(files);
                            }});
    timing.floor_read_ms = read_ms;
    return timing;
  }

  Timing create(std::vector<WrittenFile>& written) {
    const CodeUnit unit = code_unit(new_unit(count_));
    CodeUnit next;
    return write([&] { next = unit.clone(); },
                 [&] { checked(registry_.create(std::move(next)), "create"); }, true, written);
  }

  Timing create_batch(std::vector<WrittenFile>& written) {
    std::vector<CodeUnit> batch;
    for (const json& value : new_batch(count_)) batch.push_back(code_unit(value));
    std::vector<CodeUnit> next;
    return write(
        [&] {
          next.clear();
          for (const CodeUnit& unit : batch) next.push_back(unit.clone());
        },
        [&] {
          const auto result = checked(registry_.create_batch(std::move(next)), "create_batch");
          if (!result.failed.empty()) fail("create_batch: " + result.failed.front().error.message);
        },
        true, written);
  }

  Timing update_where(std::vector<WrittenFile>& written) {
    const registry::UpdateList updates = {{"codeStatus.resync.status", "completed"}};
    return write([] {},
                 [&] {
                   const auto result =
                       checked(registry_.update_where(kUpdateFilter, updates), "update_where");
                   if (!result.failed.empty()) {
                     fail("update_where: " + result.failed.front().error.message);
                   }
                 },
                 false, written);
  }

 private:
  fs::path root_;
  fs::path dir_;
  int count_;
  int reps_;
  std::vector<std::string> texts_;  // the generated file of unit n at position n
  CodeUnitRegistry registry_;
};

// The RSS high-water growth of one filtered find_all in a fresh process (this program's `peak`
// mode), so that no memory this process already holds hides it.
std::int64_t peak_of_find_all(const fs::path& root) {
  const std::string command =
      fmt::format("'{}' peak '{}'", fs::read_symlink("/proc/self/exe").string(), root.string());
  FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) fail("cannot run " + command);
  long long bytes = -1;
  const int read = std::fscanf(child, "%lld", &bytes);
  if (::pclose(child) != 0 || read != 1) fail("the peak-memory run failed");
  return bytes;
}

void run_table(int count, int reps) {
  const GeneratedRegistry generated(count);
  const fs::path& root = generated.root();
  Bench bench(root, generated.texts(), reps);
  bench.reset();  // syncs what the generation wrote
  const std::string load_before = load_average();

  std::vector<Row> rows;
  const auto with_count = [](std::string_view what, std::size_t n) {
    return fmt::format("{} ({} files written)", what, n);
  };
  rows.push_back(
      timed_row("find_all, two-term filter", bench.find_all(true), "read + parse + terms"));
  {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    rows.push_back(timed_row("find_all, two-term filter, 1 thread", bench.find_all(true),
                             "read + parse + terms, 1 thread"));
    rows.push_back(timed_row("validate(\"none\") (file after file)", bench.validate_none(),
                             "read + parse + terms, 1 thread"));
  }
  rows.push_back(
      timed_row("find_all without a filter", bench.find_all(false), "read + parse + terms"));
  std::size_t refreshed = 0;
  const Timing refresh = bench.refresh_dependencies(refreshed);
  rows.push_back(
      timed_row(with_count("refresh_dependencies", refreshed), refresh, "read + parse + terms"));
  std::vector<WrittenFile> written;
  const Timing create = bench.create(written);
  rows.push_back(timed_row(with_count("create of one unit", written.size()), create,
                           "read + parse + terms, then the same files written"));
  rows.push_back(against_read_alone("create of one unit", create));
  const Timing batch = bench.create_batch(written);
  const std::string batch_name = fmt::format("create_batch of {} units", kBatchSize);
  rows.push_back(timed_row(with_count(batch_name, written.size()), batch,
                           "read + parse + terms, then the same files written"));
  rows.push_back(against_read_alone(batch_name, batch));
  const Timing update = bench.update_where(written);
  rows.push_back(timed_row(with_count("update_where, one unit in five", written.size()), update,
                           "the same files written"));
  const double peak = static_cast<double>(peak_of_find_all(root));
  rows.push_back({"peak memory of find_all, two-term filter", megabytes(peak),
                  megabytes(static_cast<double>(bench.bytes())),
                  peak / static_cast<double>(bench.bytes()), "the registry's bytes on disk"});

  fmt::print(
      "\n{} units, {} on disk ({:.2f} KB a unit); {} threads; best of {}; load average "
      "{} at the start, {} at the end\n",
      count, megabytes(static_cast<double>(bench.bytes())),
      static_cast<double>(bench.bytes()) / count / 1e3, kThreads, reps, load_before,
      load_average());
  print_table(rows);
}

// --- Modes for bench/python_bench.py ---------------------------------------------------------

void generate(const fs::path& root, int count) {
  const auto texts = generated_texts(count);
  write_generated_registry(root, texts);
  const json workload = {
      {"filter", kFilter}, {"single", new_unit(count)}, {"batch", new_batch(count)}};
  std::ofstream(root / "workload.json", std::ios::binary) << workload.dump();
  reset_registry(root, texts);
}

// The floors of find_all, create and create_batch on the registry under `root`, the files of
// the writes being those this facade's create and create_batch write.
void print_floors(const fs::path& root, int count, int reps) {
  Bench bench(root, generated_texts(count), reps);
  std::size_t selected = 0;
  const Timing read = measure(
      reps, {.op = [] {}, .floor = [&] { selected = read_floor(registry::registry_dir(root)); }});
  std::vector<WrittenFile> written;
  const Timing create = bench.create(written);
  const std::size_t create_files = written.size();
  const Timing batch = bench.create_batch(written);
  const json floors = {{"units", count},
                       {"bytes", bench.bytes()},
                       {"selected", selected},
                       {"read_ms", read.floor_ms},
                       {"create_ms", create.floor_ms},
                       {"create_files", create_files},
                       {"create_batch_ms", batch.floor_ms},
                       {"create_batch_files", written.size()}};
  fmt::print("{}\n", floors.dump());
}

int peak(const fs::path& root) {
  const CodeUnitRegistry registry = checked(CodeUnitRegistry::open(root.string()), "open");
  // Restarts the high-water mark at the present RSS (Linux 4.0 and later).
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::int64_t before = status_bytes("VmRSS");
  const auto units = checked(registry.find_all({.filter = std::string(kFilter)}), "find_all");
  fmt::print("{} {}\n", status_bytes("VmHWM") - before, units.size());
  return 0;
}

int to_int(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value <= 0) {
    fail(fmt::format("not a positive number: '{}'", text));
  }
  return value;
}

int run(std::vector<std::string_view> args) {
  int reps = 0;
  for (auto it = args.begin(); it != args.end(); ++it) {
    if (*it == "--reps" && it + 1 != args.end()) {
      reps = to_int(*(it + 1));
      args.erase(it, it + 2);
      break;
    }
  }
  const auto reps_for = [&](int count) { return reps > 0 ? reps : count <= 5000 ? 5 : 3; };
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, kThreads);
  if (!args.empty() && args[0] == "generate" && args.size() == 3) {
    generate(args[1], to_int(args[2]));
  } else if (!args.empty() && args[0] == "floor" && args.size() == 3) {
    print_floors(args[1], to_int(args[2]), reps_for(to_int(args[2])));
  } else if (!args.empty() && args[0] == "reset" && args.size() == 3) {
    reset_registry(args[1], generated_texts(to_int(args[2])));
  } else if (!args.empty() && args[0] == "peak" && args.size() == 2) {
    return peak(args[1]);
  } else {
    std::vector<int> counts;
    for (const auto arg : args) counts.push_back(to_int(arg));
    if (counts.empty()) counts = {1000, 20000};
    for (const int count : counts) run_table(count, reps_for(count));
  }
  return 0;
}

}  // namespace
}  // namespace vemo::bench

int main(int argc, char** argv) {
  try {
    return vemo::bench::run(std::vector<std::string_view>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "registry_bench: %s\n", error.what());
    return 1;
  }
}
