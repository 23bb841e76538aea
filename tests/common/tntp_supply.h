#pragma once
// A TNTP road network as a supply description: one one-way link per TNTP link (link id = row number from 1),
// one zone per TNTP zone centred on its centroid node (nodes 1 to the number of zones), every node in the
// zone of its nearest centroid, no turn through a centroid, and one activity location per zone on a link at
// its centroid. Node coordinates are multiplied by `metres_per_unit` (0.3048 for networks in state-plane feet).
#include "common/supply_builder.h"
#include "common/tntp.h"

namespace velmora::test
{
Supply_Network tntp_supply_network(const Tntp_Network& tntp, double metres_per_unit = 1.0);
} // namespace velmora::test
