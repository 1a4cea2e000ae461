#pragma once
// How a result category is named and drawn: in the sidebar, in the results diagram and in the
// statistics summary. Texts are keys of the workflow module's default string table, looked up at
// each call (most keys are their own English text); images are resource names the window layer
// resolves.
//
// The diagram title and image exist only for the criteria that make the diagram, and are none for
// the others. The statistics name exists only for the criteria that make the summary; asking it of
// another criterion stops the program.

#include <optional>
#include <string>

#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"

namespace quorin {

// The empty text for `all`, `cleaned` and the three empty categories.
std::string sidebarTitle(FilteringCriterion criterion);
std::string toolTip(FilteringCriterion criterion);
// None for `all`, `cleaned` and the three empty categories.
std::optional<std::string> sidebarIconName(FilteringCriterion criterion);
std::optional<std::string> diagramTitle(FilteringCriterion criterion);
std::optional<std::string> diagramIconName(FilteringCriterion criterion);
std::string statisticsDisplayName(FilteringCriterion criterion);

}  // namespace quorin
