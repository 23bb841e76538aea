// Writes the input demand database of examples/: the Demand schema with the reference tables that every run
// copies into its output demand database, holding the model's name and the road modes of the example trips.
#include <filesystem>
#include <iostream>

#include "io/Database.h"

int main(int argc, char** argv)
{
    const std::filesystem::path path = argc > 1 ? argv[1] : "examples/grid-Demand.sqlite";
    std::filesystem::remove(path);
    auto db = velmora::io::create_sqlite_database(path, "Demand");
    velmora::orm::transaction transaction(*db);
    db->execute("INSERT INTO About_Model (infoname, infovalue) VALUES ('network_name', 'grid 4x4')");
    db->execute("INSERT INTO Mode (mode_id, mode_description) VALUES (0, 'SOV'), (2, 'HOV'), (3, 'TRUCK'), "
                "(9, 'TAXI'), (17, 'MD_TRUCK'), (18, 'HD_TRUCK'), (20, 'LD_TRUCK')");
    transaction.commit();
    db->execute("PRAGMA page_size = 1024");
    db->execute("VACUUM");
    std::cout << "wrote " << path << "\n";
    return 0;
}
