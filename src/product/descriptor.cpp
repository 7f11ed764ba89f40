/*
 * Assembles an update descriptor from the platform identity, the unpacked directory and the
 * service's list entry, copying its three file lists unchanged.
 */
#include "product/descriptor.h"

#include "utils/fileops.h"
#include "utils/messages.h"

namespace product {

UpdateDescriptor GetUpdateDescriptorPartialUpdatesMini(const std::string& plName, const std::string& plVersion,
                                                       const std::string& talvekHomePath,
                                                       const update::UpdatesInfo& updateInfo) {
  UpdateDescriptor d;
  d.UpdateNumber = updateInfo.UpdateNo;
  d.PlatformVersion = plVersion;
  d.PlatformName = plName;
  d.updatedFiles = updateInfo.ValidModifiedFiles;
  d.addedFiles = updateInfo.ValidAddedFiles;
  d.removedFiles = updateInfo.ValidRemovedFiles;
  d.UpdateBaseDir = talvekHomePath;
  // The missing directory is only logged with the update number; the descriptor is returned either
  // way.
  if (!utils::IsFileExist(talvekHomePath))
    utils::Logf("Cannot find talvek.home in the update file: %v.\n", updateInfo.UpdateNo);
  return d;
}

}  // namespace product
