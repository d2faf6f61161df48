#pragma once
// Connects the page layout tab with the print channel tab: the channel tab's page layout signals
// and its two questions reach the layout tab, and the layout tab's links reach the channel tab (its
// working copy, its "Save changes", and the engine choice and printer check the channel tab's own
// hooks provide). The layout tab must have been made on the channel tab's page layout values
// (channels.Layout); both tabs must outlive every call through the hooks (the window owns both).
class Tabpagelayout;
class Tabprinters;

void ConnectPageLayoutTab(Tabprinters& channels, Tabpagelayout& layout);
