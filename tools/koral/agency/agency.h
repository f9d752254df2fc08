// An agency's data as records in memory: the keyed files by name, the control record
// and the invoice format files; and writing it into a data directory made by koral init.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace koral::agency {

struct Agency {
  std::map<std::string, std::vector<std::string>> files;  // keyed file name -> records
  std::string control;                                    // the PBCONTRL record
  std::map<std::string, std::string> formats;             // format name -> file bytes
};

// Adds the agency's records to the files of dir (which koral init made), writes the
// control record over the blank one and the formats into dir/IFF/. False with a
// message when a file cannot be written or a record is refused.
bool writeAgency(const std::string& dir, const Agency& agency, std::string& error);

}  // namespace koral::agency
