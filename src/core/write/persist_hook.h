#pragma once

// The interface of the write hooks: every write hands its planned writes through the
// registry's hooks, in order, before anything is written.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/error/error.h"
#include "core/storage/in_memory.h"
#include "core/storage/pending_write.h"

namespace vemo {

struct WriteOptions;

// The kind of write, told to the hooks.
enum class WriteOp : std::uint8_t { Create, Update, Upsert, Delete };

// A write hook. Hooks carry no state, so one object may serve every registry and call. They
// run on the thread of the write, under the writer's lock, while the registry's
// in_before_persist flag is set; a hook never calls a write operation (that is HookReentrant).
class PersistHook {
 public:
  virtual ~PersistHook() = default;

  // Takes the planned writes of the registry at `root` over and returns the list to use from
  // then on: the documents to write may be changed and entries for further units appended. On
  // failure the write writes nothing and fails with the error. `loaded` holds the whole
  // registry when the write's planning loaded it under the lock (no hook writes to the disk,
  // so it is still what a load would give), except that the stored unit of each planned write
  // may have been moved into the write's `before`: at those positions the index holds what is
  // left of a moved unit until the write's `after` is put there. A hook that needs the
  // registry may take it over instead of loading it again, putting every planned write in
  // place before it reads a unit.
  [[nodiscard]] virtual Result<std::vector<PendingWrite>> before_persist(
      WriteOp op, std::vector<PendingWrite> writes, const std::filesystem::path& root,
      const WriteOptions& options, std::optional<InMemoryIndex>& loaded) const = 0;
};

}  // namespace vemo
