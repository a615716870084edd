// The window controls that masters place in a pane, so that the pane's host
// can make them fill it when its size changes.
#pragma once

#include "ui/Control.h"

namespace ide::views {

void AddPaneControl(ui::Control* pane, ui::Control* control);
void RemovePaneControl(ui::Control* pane, ui::Control* control);
// Every control of the pane gets the pane's client rectangle.
void FitPane(ui::Control* pane);

}  // namespace ide::views
