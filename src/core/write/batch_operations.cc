// The batch write operations of CodeUnitRegistry: per-item planning over one batch transaction.

#include "core/filter/filter.h"
#include "core/registry/registry.h"
#include "core/storage/loader.h"
#include "core/storage/paths.h"
#include "core/write/batch_transaction.h"
#include "core/write/write_planning.h"

namespace vemo {
namespace {

constexpr std::string_view kUnknownId = "unknown";

// The id under which an item that failed in planning is reported.
std::string reported_id(const CodeUnit& document) {
  return document.id ? *document.id : std::string(kUnknownId);
}

// Plans one update of a loaded unit, or records why it cannot be made.
void plan_update(registry::BatchPlan& plan, CodeUnit before, std::string id,
                 const registry::UpdateList& updates) {
  auto after = registry::apply_updates(before, updates);
  if (!after) return plan.fail(std::move(id), after.error());
  plan.add(PendingWrite{std::move(before), std::move(*after), std::move(id)});
}

}  // namespace

Result<BatchResult> CodeUnitRegistry::create_batch(std::vector<CodeUnit> items,
                                                   const WriteOptions& options) {
  return registry::run_batch_write(
      *this, WriteOp::Create, options, [&](registry::BatchPlan& plan) -> Result<void> {
        for (auto& document : items) {
          auto id = registry::prepare_create(*this, document);
          if (!id) {
            plan.fail(reported_id(document), id.error());
            continue;
          }
          plan.add(PendingWrite{std::nullopt, std::move(document), std::move(*id)});
        }
        return {};
      });
}

Result<BatchResult> CodeUnitRegistry::update_batch(const std::vector<UpdateItem>& items,
                                                   const WriteOptions& options) {
  return registry::run_batch_write(*this, WriteOp::Update, options,
                                   [&](registry::BatchPlan& plan) -> Result<void> {
                                     for (const auto& [id, updates] : items) {
                                       auto before = registry::load_stored_unit(root_, id);
                                       if (!before) {
                                         plan.fail(id, before.error());
                                         continue;
                                       }
                                       plan_update(plan, std::move(*before), id, updates);
                                     }
                                     return {};
                                   });
}

Result<BatchResult> CodeUnitRegistry::update_where(std::string_view filter,
                                                   const registry::UpdateList& updates,
                                                   const WriteOptions& options) {
  return registry::run_batch_write(*this, WriteOp::Update, options,
                                   [&](registry::BatchPlan& plan) -> Result<void> {
                                     auto units = find_all(FindOptions{.filter = std::string(filter)});
                                     if (!units) return std::unexpected(std::move(units.error()));
                                     for (auto& unit : *units) {
                                       if (!unit.id) continue;
                                       auto id = *unit.id;
                                       plan_update(plan, std::move(unit), std::move(id), updates);
                                     }
                                     return {};
                                   });
}

Result<BatchResult> CodeUnitRegistry::upsert_batch(std::vector<CodeUnit> items,
                                                   const WriteOptions& options) {
  return registry::run_batch_write(
      *this, WriteOp::Upsert, options, [&](registry::BatchPlan& plan) -> Result<void> {
        for (auto& document : items) {
          // An id that cannot name a unit file is the item's own failure.
          if (document.id) {
            if (auto path = registry::unit_file_path(root_, *document.id); !path) {
              plan.fail(*document.id, path.error());
              continue;
            }
          }
          // A stored unit that exists but cannot be read fails the whole call.
          auto stored = registry::load_upsert_target(*this, document);
          if (!stored) return std::unexpected(std::move(stored.error()));
          auto merged = registry::merge_for_upsert(document, *stored);
          if (!merged) {
            plan.fail(reported_id(document), merged.error());
            continue;
          }
          plan.add(PendingWrite{std::move(*stored), std::move(merged->second),
                                std::move(merged->first)});
        }
        return {};
      });
}

}  // namespace vemo
