// The names the service is known by, shared by its installation, its run and its log.
#pragma once

#include <string>

inline constexpr wchar_t kServiceName[] = L"ddnsd";
inline constexpr wchar_t kEventSourceKey[] =
    L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\ddnsd";

// %ProgramData%\ddns, where the service keeps its settings and its log.
std::wstring service_data_folder();
