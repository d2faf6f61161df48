#pragma once
// Removing the print jobs' work files from Temp (see WorkFiles.cpp).
class C_Kernel;

void RemoveWorkFiles(const C_Kernel& kernel);
