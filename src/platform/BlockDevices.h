#pragma once

#include <cstdint>
#include <string_view>

// Whether the block device with the makedev() number `device` is a spinning disk, as the
// kernel reports it under `sysfsRoot` (normally "/sys"): dev/block/MAJOR:MINOR/queue/rotational,
// or, for a partition, which has no queue of its own, the same file of the disk holding it.
// A device the kernel says nothing about (a tmpfs, an overlay, a network file system, a missing
// or unreadable sysfs) counts as not rotational: reading it in parallel costs no seeks.
bool IsRotationalDevice(std::uint64_t device, std::string_view sysfsRoot = "/sys");
