/*
 * Defines storages whose properties cover numbers, optional strings, a size that needs a
 * transformer, and nested storages. Each class has a property table that ties names to members and
 * a metainfo list that gives the same names a value class and, for some, a default and
 * transformers. The two lists are matched here name for name, so a property added, renamed or
 * removed in one has to be followed in the other.
 */
#pragma once
// Storages of three levels shared by the storage tests: Root > Preferences > Rules.

#include <QSizeF>

#include "Tools/Sources/StorageClass.h"
#include "Tools/Sources/TZGeometryValueTransformer.h"
#include "Tools/Sources/JSONValueTransformers.h"

namespace storagetest {

using namespace quorin;

class Rules : public StorageClass<Rules> {
public:
    static constexpr const char* kArchiveClassName = "Test.Rules";
    static const kv::PropertyTable& table() {
        // A local static is built once, on first use and safely across threads, and lives until
        // the process ends, so the returned reference stays valid.
        static const auto t = kv::PropertyTableBuilder<Rules>()
                                  .stored("enabled", &Rules::enabled)
                                  .stored("limit", &Rules::limit)
                                  .stored("title", &Rules::title)
                                  .build();
        return t;
    }
    static const std::vector<PropertyMetainfo>& metainfos() {
        static const std::vector<PropertyMetainfo> list{
            {"enabled", ValueClass::number(), true},
            {"limit", ValueClass::number(), std::int64_t{10}},
            {"title", ValueClass::string(), std::string("untitled")},
        };
        return list;
    }
    // The process-wide default rules.
    static std::shared_ptr<Rules> sharedDefault() {
        // All callers get this same object, and Preferences names it as the default of its rules.
        // A test that changed it would change what later callers see, so tests that need to edit
        // rules build their own.
        static const auto rules = buildStorageOfDefaultValues();
        return rules;
    }

    bool enabled = false;  // initial values differ from the defaults on purpose
    // The default in the metainfos is 10, so the number shows whether a storage started from its
    // initial values or from its defaults.
    std::int64_t limit = 0;
    std::optional<std::string> title;
};

class Preferences : public StorageClass<Preferences> {
public:
    static constexpr const char* kArchiveClassName = "Test.Preferences";
    static const kv::PropertyTable& table() {
        static const auto t = kv::PropertyTableBuilder<Preferences>()
                                  .stored("developerMode", &Preferences::developerMode)
                                  .stored("rules", &Preferences::rules)
                                  .stored("windowSize", &Preferences::windowSize)
                                  .stored("note", &Preferences::note)
                                  .stored("launches", &Preferences::launches)
                                  .build();
        return t;
    }
    static const std::vector<PropertyMetainfo>& metainfos() {
        static const std::vector<PropertyMetainfo> list{
            {"developerMode", ValueClass::number(), false},
            {"rules", ValueClass::storage<Rules>(), kv::AnyValue(Rules::sharedDefault())},
            PropertyMetainfo::withTransformer("windowSize", ValueClass::any(), QSizeF(800, 600),
                                              std::make_shared<SizeValueTransformer>()),
            {"note", ValueClass::string()},
            {"launches", ValueClass::number(), std::int64_t{0}, nullptr, nullptr, false},
        };
        return list;
    }

    bool developerMode = false;
    // Null in a plainly made storage; the shared default rules are named in the metainfos only.
    std::shared_ptr<Rules> rules;
    std::optional<QSizeF> windowSize;
    std::optional<std::string> note;
    std::int64_t launches = 0;
};

// Holds its preferences as a JSON dictionary, in archives too.
class Root : public StorageClass<Root> {
public:
    static constexpr const char* kArchiveClassName = "Test.Root";
    static const kv::PropertyTable& table() {
        static const auto t = kv::PropertyTableBuilder<Root>().stored("preferences", &Root::preferences).build();
        return t;
    }
    static const std::vector<PropertyMetainfo>& metainfos() {
        static const std::vector<PropertyMetainfo> list{
            {"preferences", ValueClass::storage<Preferences>(), kv::AnyValue(), nullptr,
             std::make_shared<TZObjectToJSONTransformer<std::shared_ptr<Preferences>>>()},
        };
        return list;
    }
    std::shared_ptr<Preferences> preferences;
};

}  // namespace storagetest
