#include "core/write/batch_operations.h"

#include <optional>
#include <string>
#include <utility>

#include "core/filter/filter.h"
#include "core/storage/loader.h"
#include "core/storage/parallel_pass.h"
#include "core/storage/paths.h"
#include "core/write/batch_transaction.h"

namespace vemo::registry {
namespace {

constexpr std::string_view kUnknownId = "unknown";

// The id under which an item that failed in planning is reported.
std::string reported_id(const CodeUnit& document) {
  return document.id ? *document.id : std::string(kUnknownId);
}

// Plans one update of a loaded unit, or records why it cannot be made.
void plan_update(BatchPlan& plan, CodeUnit before, std::string id, const UpdateList& updates) {
  auto after = apply_updates(before, updates);
  if (!after) return plan.fail(std::move(id), after.error());
  plan.add(PendingWrite{std::move(before), std::move(*after), std::move(id)});
}

}  // namespace

Result<BatchResult> create_batch(WriteContext context, std::vector<CodeUnit> items,
                                 const WriteOptions& options) {
  return run_batch_write(context, WriteOp::Create, options, [&](BatchPlan& plan) -> Result<void> {
    for (auto& document : items) {
      auto id = prepare_create(context.root, document);
      if (!id) {
        plan.fail(reported_id(document), id.error());
        continue;
      }
      plan.add(PendingWrite{std::nullopt, std::move(document), std::move(*id)});
    }
    return {};
  });
}

Result<BatchResult> update_batch(WriteContext context, const std::vector<UpdateItem>& items,
                                 const WriteOptions& options) {
  return run_batch_write(context, WriteOp::Update, options, [&](BatchPlan& plan) -> Result<void> {
    for (const auto& [id, updates] : items) {
      auto before = load_existing_unit(context.root, id);
      if (!before) {
        plan.fail(id, before.error());
        continue;
      }
      plan_update(plan, std::move(*before), id, updates);
    }
    return {};
  });
}

Result<BatchResult> update_where(WriteContext context, std::string_view filter,
                                 const UpdateList& updates, const WriteOptions& options) {
  return run_batch_write(context, WriteOp::Update, options, [&](BatchPlan& plan) -> Result<void> {
    // Loading errors come before the filter's, as in find_all.
    auto index = loader::load_registry(context.root);
    if (!index) return std::unexpected(std::move(index.error()));
    auto selected = filter::select_matching(*index, filter);
    if (!selected) return std::unexpected(std::move(selected.error()));
    std::vector<std::size_t> positions;
    for (std::size_t p = 0; p < selected->size() && p < index->size(); ++p) {
      if ((*selected)[p] && index->at(p).id) positions.push_back(p);
    }
    // The updated documents, built and checked on the pool, are planned in load order.
    std::vector<Result<CodeUnit>> updated(positions.size());
    (void)run_parallel_pass(positions.size(), OnFailure::kRunEvery, [&](std::size_t i) {
      updated[i] = apply_updates(index->at(positions[i]), updates);
      if (!updated[i]) return Result<void>();
      if (auto checked = check_planned_document(*updated[i], *index->at(positions[i]).id);
          !checked) {
        updated[i] = std::unexpected(std::move(checked.error()));
      }
      return Result<void>();
    });
    plan.writes.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
      CodeUnit& unit = index->at(positions[i]);
      std::string id = *unit.id;
      if (!updated[i]) {
        plan.fail(std::move(id), updated[i].error());
        continue;
      }
      // The refresh hook puts the updated document in the unit's place, so the stored one
      // moves into the write; a unit that another of the same id hides is copied.
      PendingWrite write{std::nullopt, std::move(*updated[i]), id};
      if (index->position_of(id) == positions[i]) {
        write.before = std::move(unit);
      } else {
        write.before = unit;
      }
      plan.add_checked(std::move(write));
    }
    plan.loaded = std::move(*index);
    return {};
  });
}

Result<BatchResult> upsert_batch(WriteContext context, std::vector<CodeUnit> items,
                                 const WriteOptions& options) {
  return run_batch_write(context, WriteOp::Upsert, options, [&](BatchPlan& plan) -> Result<void> {
    for (auto& document : items) {
      // An id that cannot name a unit file is the item's own failure.
      if (document.id) {
        if (auto path = unit_file_path(context.root, *document.id); !path) {
          plan.fail(*document.id, path.error());
          continue;
        }
      }
      // A stored unit that exists but cannot be read fails the whole call.
      auto stored = load_upsert_target(context.root, document);
      if (!stored) return std::unexpected(std::move(stored.error()));
      auto merged = merge_for_upsert(document, *stored);
      if (!merged) {
        plan.fail(reported_id(document), merged.error());
        continue;
      }
      plan.add(
          PendingWrite{std::move(*stored), std::move(merged->second), std::move(merged->first)});
    }
    return {};
  });
}

}  // namespace vemo::registry
