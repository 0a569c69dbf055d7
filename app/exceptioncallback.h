#pragma once

#include <string>

// Sees the text of every traced exception just before it is thrown. On the GUI
// thread it files the exception with the failure reports: into the report a
// flow is collecting, or as a new report "Exception in application". Other
// threads only log that no report can be made.
void exceptionCallback(const std::string &text);
