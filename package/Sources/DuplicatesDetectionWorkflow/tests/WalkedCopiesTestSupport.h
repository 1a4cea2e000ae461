#pragma once
// A results store of one group whose copies are real files in a temporary folder, described as
// the walk describes them (identity, sizes, times), opened in a main context as the session opens
// it. Access to the folder is granted as a resolved bookmark would grant it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Results/DuplicatesDetectionResults.h"
#include "DuplicatesDetectionWorkflow/tests/DetectionTestSupport.h"
#include "FileModel/Sources/Node/NodeAttributesFromStat.h"
#include "platform/fs/AccessRights.h"

namespace detectiontest {

// A copy of a real file below `location`.
inline ScanningServiceDuplicate walkedCopy(std::int64_t identifier, const ScanLocationPtr& location, const std::string& name,
                                           NodeType type) {
    const auto root = std::filesystem::path(location->url()->path());
    auto attributes = readNodeAttributes(root / name, fs::ProcessCredentials::current());
    EXPECT_TRUE(attributes.ok() && *attributes) << name;
    QNBaseNode::Parts parts;
    std::vector<std::string> abbreviated = FileUrl(root, true).pathComponents();
    abbreviated.push_back(name);
    parts.location = std::make_shared<const NodeLocation>(location, std::vector<std::string>{name}, abbreviated);
    parts.attributes = attributes.ok() ? *attributes : nullptr;
    parts.content = std::make_shared<NodeContent>(nullptr, nullptr, nullptr, std::nullopt);
    parts.type = type;
    return ScanningServiceDuplicate{identifier, std::make_shared<QNFileNode>(parts), EquivalenceKind::exactHash, std::nullopt};
}

class WalkedCopiesStore {
public:
    // `write` makes each named file; copies are numbered from 1 in the order of the names.
    WalkedCopiesStore(const std::vector<std::string>& names, const std::function<void(const std::filesystem::path&)>& write,
                      NodeType type) {
        const auto location = resultsstoretest::location(files.path().string());
        ScanningServiceRequest request = requestWith(folder.locator->extendedPreferences());
        request.specifications = {LocationSpecification{location, nullptr}};
        ScanningServiceEquivalence group{EquivalenceKind::exactHash, {}};
        std::int64_t identifier = 0;
        for (const auto& name : names) {
            write(files.path() / name);
            group.duplicates.push_back(walkedCopy(++identifier, location, name, type));
        }
        auto result = buildScanningServiceResult({group}, {}, *request.scanRules, *request.autoselectionRules, request.resolver, nullptr,
                                                 {identifier, identifier * 1000});
        auto written = writeNow(*folder.spec(), request, result);
        if (!written.ok()) {
            ADD_FAILURE() << written.error().description();
            return;
        }
        context = DuplicatesDetectionResults::makeMainContext(written->coordinator);
        objectstore::FetchRequest all;
        auto duplicates = context->fetch<QNDuplicate>(all);
        EXPECT_TRUE(duplicates.ok());
        if (!duplicates.ok()) return;
        for (const auto& duplicate : *duplicates) {
            copies[duplicate->identifier()] = duplicate;
            if (auto url = duplicate->node()->url()) url->setSecureAccessURL(FileUrl(files.path(), true));
        }
    }

    quorin::testing::TempDir files;
    SpecFolder folder;
    std::shared_ptr<objectstore::ManagedObjectContext> context;
    std::map<std::int64_t, std::shared_ptr<QNDuplicate>> copies;
};

}  // namespace detectiontest
