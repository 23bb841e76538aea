#pragma once
#include "repository/File_Reader.h"

namespace Batch_Router_Components
{
// Writes a minimal scenario file for a batch-router run that names the input and historical databases and
// switches on multimodal, time-dependent routing with database output and skim reading. Database names are
// written as escaped JSON strings.
void write_scenario_file(const File_IO::File_Info& scenario, const File_IO::File_Info& input_db,
                         const File_IO::File_Info& historical_db);
} // namespace Batch_Router_Components
