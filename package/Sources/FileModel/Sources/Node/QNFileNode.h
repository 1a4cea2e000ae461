#pragma once
// QNFileNode: the stored node of an item the matching engine held as a file. Nothing beyond the
// base node; archived as "QNFileNode" with the base keys only, so it decodes as a file node again.

#include <memory>

#include "FileModel/Sources/Node/QNBaseNode.h"

namespace quorin {

class QNFileNode : public QNBaseNode {
public:
    static constexpr const char* kArchiveClassName = "QNFileNode";

    explicit QNFileNode(Parts parts) : QNBaseNode(std::move(parts)) {}

    std::string archiveClassName() const override { return kArchiveClassName; }
    static Result<std::shared_ptr<QNFileNode>> decode(archive::Decoder& decoder);
};

}  // namespace quorin
