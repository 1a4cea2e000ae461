#pragma once
// The file model's module object: one per process, made on first use (thread-safe). Making it
// builds the managed object model "FileModel" that the results and monitor stores open with,
// registers the value transformers its transformable attributes name, the classes the module
// archives and the coder of duplicates' nodes (StoredNodeCoder.h). The model is immutable and may be read from any thread.

#include <memory>
#include <string>

#include "platform/objectstore/Model.h"

namespace quorin {

class FileModelModule {
public:
    static FileModelModule& instance();

    FileModelModule(const FileModelModule&) = delete;
    FileModelModule& operator=(const FileModelModule&) = delete;

    // The application's base identifier, ".", "file-model-module".
    std::string identifier() const;
    const std::shared_ptr<const objectstore::Model>& managedObjectModel() const { return model_; }

private:
    // Stops the process when the model cannot be built: no store can open without it.
    FileModelModule();

    std::shared_ptr<const objectstore::Model> model_;
};

}  // namespace quorin
