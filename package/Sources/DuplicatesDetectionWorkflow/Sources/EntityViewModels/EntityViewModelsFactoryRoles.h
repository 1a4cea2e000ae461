#pragma once
// Who hears from the view-model factory: listeners told when the selection configurations of
// groups changed (and how: by the user, by undo, by redo), and the delegate (the detection
// session) that puts a copy back and keeps the window from scrolling while a group rearranges.

#include <memory>
#include <vector>

#include "FileModel/Sources/CoreData/QNActivityLogItem.h"

namespace quorin {

class EntityViewModelsFactory;
class QNDuplicate;
class QNEquivalence;

class QNEntityViewModelsFactoryListener {
public:
    virtual ~QNEntityViewModelsFactoryListener() = default;

    // The groups' warnings are already detected anew when this is called.
    virtual void entityViewModelsFactoryDidChangeSelectionConfigurationsOf(EntityViewModelsFactory& factory,
                                                                          const std::vector<std::shared_ptr<QNEquivalence>>& equivalences,
                                                                          QNActivityLogItem::InteractionType interactionType) = 0;
};

class QNEntityViewModelsFactoryDelegate {
public:
    virtual ~QNEntityViewModelsFactoryDelegate() = default;

    virtual void putBackDuplicate(const std::shared_ptr<QNDuplicate>& duplicate, EntityViewModelsFactory& factory) = 0;
    virtual void suppressScrollingOfPresentationWithEntityViewModelsFactory(EntityViewModelsFactory& factory) = 0;
    virtual void unsuppressScrollingOfPresentationWithEntityViewModelsFactory(EntityViewModelsFactory& factory) = 0;
};

}  // namespace quorin
