// A clean or a put back of one clean ID over a results store file, run to its end unless it is
// killed. Its file system calls and store saves are numbered as steps; given a step number, it
// kills itself with SIGKILL at that step (a save's step comes before the save). After each saved
// item it writes the number of steps so far as a line to descriptor 3 (when the test opened one;
// standard output carries the log), so the test can measure a run and also stop it itself. A run
// that ends writes there, last, "trace" and the names of its steps, each after a space.
//
// Given a folder, the clean moves the copies into it, and every rename between two folders fails
// with EXDEV as between two file systems, so each move there and back is a copy.
//
//   cleaning_run_child clean|putback <store file> <scan location> <xdg root> <clean ID> [<kill at step> [<folder>]]

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "CleaningService/Sources/CleaningServiceArchiveClasses.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/Sources/Service/CleaningService.h"
#include "FileModel/Sources/CoreData/FileModelSchema.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/FileModelArchiveClasses.h"
#include "FileModel/Sources/FileModelModule.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreArchiveClasses.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "Tools/Sources/CoreData/TZPersistentStoreSpecification.h"
#include "base/Sources/TZBookmarkedURLTransformer.h"
#include "platform/fs/tests/FaultySystemCalls.h"
#include "platform/objectstore/ManualContextQueue.h"
#include "platform/xdg/Directories.h"

using namespace quorin;

namespace {

constexpr int kProgressDescriptor = 3;

int fail(const std::string& why) {
    std::fprintf(stderr, "cleaning_run_child: %s\n", why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || argc > 8) return fail("usage: clean|putback <store> <location> <xdg root> <clean ID> [<kill at step> [<folder>]]");
    const std::string mode = argv[1];
    const std::filesystem::path storePath = argv[2], root = argv[3];
    const std::int64_t cleanID = std::stoll(argv[5]);
    const long killAtStep = argc >= 7 ? std::stol(argv[6]) : 0;
    const std::optional<std::filesystem::path> folder = argc == 8 ? std::optional<std::filesystem::path>(argv[7]) : std::nullopt;
    xdg::Directories::setCurrent(xdg::Directories::underRoot(argv[4]));
    registerFileModelArchiveClasses();
    registerResultsStoreArchiveClasses();
    registerCleaningServiceArchiveClasses();

    auto coordinator = objectstore::PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
    auto store = TZPersistentStoreSpecification::diskPeristentStore(coordinator, std::nullopt, storePath,
                                                                    TZPersistentStoreSpecification::defaultOptions());
    if (auto built = buildFileModelPersistentStore(*store); !built.ok()) return fail(describe(built.error()));

    FileUrl url(root, true);
    url.setSecureAccessURL(url);
    const auto location = std::make_shared<const ScanLocation>(url, archive::Bytes{1}, root.native());
    const auto resolver = std::make_shared<const TZURLResolver>(FileUrl(root, true), FileUrl("/", true));
    const auto specification = TZManagedObjectContextSpecification::specificationWithPersistentStoreCoordinator(coordinator);

    using fs::testing::FaultySystemCalls;
    const auto calls =
        std::make_shared<FaultySystemCalls>(killAtStep > 0 ? FaultySystemCalls::Fault::kill : FaultySystemCalls::Fault::none, killAtStep);
    if (folder) calls->separateFolders();
    CleaningTaskOptions options;
    options.environment = [calls] {
        auto environment = FileActionEnvironment::live();
        environment.ops = fs::FileOps(calls);
        environment.trash = std::make_shared<fs::Trash>(xdg::Directories::current()->dataHome() / "Trash", fs::FileOps(calls));
        return environment;
    };
    options.save = [calls](objectstore::ManagedObjectContext& context) {
        calls->callerStep("save");
        auto saved = context.save();
        if (saved.ok()) {
            const std::string steps = std::to_string(calls->calls()) + "\n";
            (void)!::write(kProgressDescriptor, steps.data(), steps.size());
        }
        return saved;
    };
    const auto ended = [&calls] {
        std::string trace = "trace";
        for (const auto& name : calls->trace()) trace += " " + name;
        trace += "\n";
        (void)!::write(kProgressDescriptor, trace.data(), trace.size());
        return 0;
    };
    CleaningService service(nullptr, nullptr, options);
    if (mode == "clean") {
        auto rules = CleaningRules::makeCopy(*CleaningRules::defaultRules());
        rules->setCleaningOption(folder ? FileCleaningOptionBox::moveToFolderBox(
                                              *TZBookmarkedURLTransformer::bookmarkedURLForURL(FileUrl(*folder, true)))
                                        : FileCleaningOptionBox::moveToTrashBox());
        auto result = service.perform(CleaningRequest{specification, {location}, rules, cleanID, ExtendedAutoselectionRules::make(), resolver})
                          ->resultContainer()
                          .completion()
                          .wait();
        return result.ok() ? ended() : fail(describe(result.error()));
    }
    if (mode != "putback") return fail("unknown mode " + mode);
    // The copies of the clean that are recorded as removed.
    auto context = objectstore::ManagedObjectContext::create(coordinator, std::make_shared<objectstore::ManualContextQueue>(true));
    ResultsStoreContext(*context).setScanLocations({location});
    std::vector<objectstore::ObjectID> ids;
    auto duplicates = context->fetch<QNDuplicate>({});
    if (!duplicates.ok()) return fail(describe(duplicates.error()));
    for (const auto& duplicate : *duplicates) {
        if (duplicate->cleanID() == cleanID && isCleaned(*duplicate)) ids.push_back(duplicate->objectID());
    }
    auto result = service.perform(RevertingRequest{specification, {location}, ids, ExtendedAutoselectionRules::make(), resolver})
                      ->resultContainer()
                      .completion()
                      .wait();
    return result.ok() ? ended() : fail(describe(result.error()));
}
