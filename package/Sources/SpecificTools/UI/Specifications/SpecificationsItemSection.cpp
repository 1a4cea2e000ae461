/*
 * Stores the four widgets of a section as they are given; the constructor neither lays them out
 * nor changes their parents.
 */
#include "SpecificTools/UI/Specifications/SpecificationsItemSection.h"

namespace quorin {

SpecificationsItemSection::SpecificationsItemSection(QWidget* leftView, QWidget* rightView, QWidget* accessoryView,
                                                     QWidget* heightSpecifyingView)
    : leftView_(leftView), rightView_(rightView), accessoryView_(accessoryView), heightView_(heightSpecifyingView) {}

}  // namespace quorin
