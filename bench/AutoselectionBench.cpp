// The auto-selection of a whole scan's results: one pass of a fresh auto-selector over 100k
// groups of three copies each, the copies detected beforehand as the scanning service does. The
// copies differ in folder, name markers and modification date; the rules hold location rules and
// a modification-date smart rule, so every copy is moded, looked up and scored in full.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "FileServices/Sources/Autoselection/Autoselector.h"
#include "FileServices/Sources/Differences/DifferencesDetection.h"
#include "FileServices/tests/DifferencesTestSupport.h"

namespace {

using namespace quorin;
using differencestest::dateAt;
using differencestest::FakeNodeFacts;

// One group's input to the selector. The infos point into the records and share their ownership,
// so copying a Group copies pointers, not the records.
struct Group {
    std::vector<NodeDifferencesInfoPtr> records;
    Autoselector::Infos infos;
    EquivalenceDifferencesInfo differencesInfo;
};

const auto kResolver = std::make_shared<const TZURLResolver>(FileUrl("/home/someone", true), FileUrl("/", true));

FakeNodeFacts copyAt(const std::string& path, std::int64_t modified) {
    FakeNodeFacts facts;
    facts.fullPath = path;
    facts.components = kResolver->abbreviatedPathComponentsForPath(path);
    // The last path component, so back() relies on the resolver returning at least one.
    facts.name = facts.components.back();
    facts.modificationDate = dateAt(modified);
    return facts;
}

std::vector<Group> makeGroups(std::size_t count) {
    std::vector<Group> groups(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto n = std::to_string(i);
        auto& group = groups[i];
        // The Downloads copy's date alternates between 200 and 201 with the group's index, always
        // between the other two, so the third copy is the newest in every group.
        const FakeNodeFacts copies[] = {
            copyAt("/home/someone/Documents/" + n + "/report.txt", 100),
            copyAt("/home/someone/Downloads/" + n + "/report (2).txt", 200 + static_cast<std::int64_t>(i % 2)),
            copyAt("/media/backup/untitled folder/" + n + "/report copy.txt", 300),
        };
        for (const auto& facts : copies) {
            // The identifier is taken from the size before the push, giving 1, 2 and 3. They are
            // unique only within a group and repeat in the next.
            group.records.push_back(std::make_shared<NodeDifferencesInfo>(static_cast<std::int64_t>(group.records.size() + 1),
                                                                          std::make_shared<FakeNodeFacts>(facts),
                                                                          EquivalenceKind::exactHash, std::nullopt));
        }
        group.differencesInfo = detectDifferenceInNodeInfos(group.records);
        for (const auto& record : group.records) {
            // Both aliasing pointers address parts of the record but hold a count on the record
            // itself, so the node and differences live as long as the info does, without being
            // copied.
            group.infos.push_back(std::make_shared<NodeAutoselectionInfo>(
                record->identifier(), std::shared_ptr<const DuplicateNodeFacts>(record, &record->node()),
                EquivalenceKind::exactHash, std::shared_ptr<DuplicateDifferences>(record, &record->differences)));
        }
    }
    return groups;
}

void autoselect100kGroupsOfThree(benchmark::State& state) {
    // Google Benchmark may call this function several times while settling the iteration count;
    // the static builds the groups once, outside the timed loop.
    static const auto groups = makeGroups(100'000);
    auto rules = ExtendedAutoselectionRules::make();
    rules->setAlwaysSelectPaths({"~/Downloads"});
    // No generated copy lies under this folder, so the rule adds lookups without matching.
    rules->setNeverSelectPaths({"/media/backup/keep"});
    rules->setSmartSelectionRuleInfos({std::make_shared<SmartSelectionRuleInfo>(
        SmartSelectionRule::simple(SmartSelectionRule::Kind::nonNewestModificationDate), true)});
    std::size_t selected = 0;
    for (auto _ : state) {
        // Made anew in each iteration, so its construction is timed and no selector state carries
        // over from the previous pass.
        Autoselector selector(kResolver, *rules);
        for (const auto& group : groups) {
            const auto result = selector.detectSelectionConfigurations(group.infos, group.differencesInfo);
            selected += result.currentSelectionConfiguration()->selectedIDs().size();
        }
    }
    // Gives the sum a use, so the compiler can't discard the work that produced it.
    benchmark::DoNotOptimize(selected);
    // Items are groups, not copies: one iteration counts 100,000.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * groups.size()));
}

}  // namespace

BENCHMARK(autoselect100kGroupsOfThree)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
