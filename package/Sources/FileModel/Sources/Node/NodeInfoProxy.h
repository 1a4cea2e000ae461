#pragma once
// The read-only questions that stored nodes and the matching engine's own nodes both answer, so
// the matching engine and the duplicates monitor can treat the two alike.

#include <optional>

#include "FileModel/Sources/Node/CloudService.h"
#include "FileModel/Sources/Node/NodeAttributes.h"
#include "FileModel/Sources/Node/NodeContent.h"
#include "FileModel/Sources/Node/NodeLocation.h"
#include "FileModel/Sources/Node/NodeType.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

class NodeInfoProxy : public NodeLocationProxy, public NodeAttributesProxy, public NodeContentProxy {
public:
    virtual NodeType type() const = 0;
    virtual std::optional<CloudService> belongsToCloudService() const = 0;
    virtual std::optional<FileUrl> previewURL() const = 0;
};

}  // namespace quorin
