#pragma once

namespace paxodor::row_status {

// The texts of the file list's "Status" column, exactly as the user sees them.
inline constexpr const char* kReady = "Ready";
inline constexpr const char* kConverting1 = "Converting.";
inline constexpr const char* kConverting2 = "Converting..";
inline constexpr const char* kConverting3 = "Converting...";
inline constexpr const char* kAdded = "Added";
inline constexpr const char* kSkipped = "Skiped";
inline constexpr const char* kSucceeded = "Succeed";
inline constexpr const char* kFailed = "Failed";

}  // namespace paxodor::row_status
