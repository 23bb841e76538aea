// Mappings of the sensor, road-side unit, sign, signal, timing and phasing records of the Supply schema.
#include "io/Supply-odb.h"

namespace velmora::io
{
// unit_id is an AUTOINCREMENT key, so the database assigns it on insert; every other column has a
// default, so a row can be written with only some of them. position is a float member stored in a
// REAL column.
VELMORA_ORM_MAP(Sensor, "Sensor")
{
    t.column("unit_id", &Sensor::unit_id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("sensorType", &Sensor::sensorType, "TEXT NOT NULL DEFAULT ''");
    t.column("link", &Sensor::link, "INTEGER NOT NULL DEFAULT 0");
    t.column("dir", &Sensor::dir, "INTEGER NOT NULL DEFAULT 0");
    t.column("position", &Sensor::position, "REAL NULL DEFAULT 0");
    t.column("collected_info", &Sensor::collected_info, "TEXT NOT NULL DEFAULT ''");
    t.column("logging_interval_seconds", &Sensor::logging_interval_seconds, "INTEGER NOT NULL DEFAULT 0");
}

// Unlike Sensor, link and dir are NOT NULL with no default, so an insert that leaves either out is
// refused; both are unsigned members kept in plain INTEGER columns.
VELMORA_ORM_MAP(RoadSideUnit, "RoadSideUnit")
{
    t.column("unit_id", &RoadSideUnit::unit_id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("link", &RoadSideUnit::link, "INTEGER NOT NULL");
    t.column("dir", &RoadSideUnit::dir, "INTEGER NOT NULL");
    t.column("position", &RoadSideUnit::position, "REAL NULL DEFAULT 0");
    t.column("power", &RoadSideUnit::power, "REAL NULL DEFAULT 0");
    t.column("collected_info", &RoadSideUnit::collected_info, "TEXT NOT NULL DEFAULT ''");
    t.column("logging_interval_seconds", &RoadSideUnit::logging_interval_seconds,
             "INTEGER NOT NULL DEFAULT 0");
}

// sign_id is a 64-bit unsigned member under a database-assigned key; the sign text defaults to the
// empty string.
VELMORA_ORM_MAP(Sign, "Sign")
{
    t.column("sign_id", &Sign::sign_id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("link", &Sign::link, "INTEGER NOT NULL DEFAULT 0");
    t.column("dir", &Sign::dir, "INTEGER NOT NULL DEFAULT 0");
    t.column("sign", &Sign::sign, "TEXT NOT NULL DEFAULT ''");
}

// timing and phasing are plain integers here, not object pointers as Timing::signal is; start and
// end accept NULL.
VELMORA_ORM_MAP_COMPOSITE(signal_time)
{
    c.column("start", &signal_time::start, "REAL NULL DEFAULT 0");
    c.column("end", &signal_time::end, "REAL NULL DEFAULT 0");
    c.column("timing", &signal_time::timing, "INTEGER NOT NULL DEFAULT 0");
    c.column("phasing", &signal_time::phasing, "INTEGER NOT NULL DEFAULT 0");
}

// The signal key has no AUTOINCREMENT, so the caller supplies it. nested_records is mapped as a
// container, apart from the columns; times and nodes are stored values of their own that this
// mapping does not tie to the container's length.
VELMORA_ORM_MAP(Signal, "Signal")
{
    t.column("signal", &Signal::signal, "INTEGER NOT NULL PRIMARY KEY");
    t.column("group", &Signal::group, "INTEGER NOT NULL DEFAULT 0");
    t.column("times", &Signal::times, "INTEGER NOT NULL DEFAULT 0");
    t.column("nodes", &Signal::nodes, "INTEGER NOT NULL DEFAULT 0");
    t.column("type", &Signal::type, "TEXT NOT NULL DEFAULT ''");
    t.column("offset", &Signal::offset, "INTEGER NOT NULL DEFAULT 0");
    t.index("signal");
    t.container("nested_records", &Signal::nested_records);
}

// All nine columns are integers defaulting to 0. An entry has no key column of its own; its place
// in Timing::nested_records is what makes it a given phase.
VELMORA_ORM_MAP_COMPOSITE(timing_phase)
{
    c.column("phase", &timing_phase::phase, "INTEGER NOT NULL DEFAULT 0");
    c.column("barrier", &timing_phase::barrier, "INTEGER NOT NULL DEFAULT 0");
    c.column("ring", &timing_phase::ring, "INTEGER NOT NULL DEFAULT 0");
    c.column("position", &timing_phase::position, "INTEGER NOT NULL DEFAULT 0");
    c.column("minimum", &timing_phase::minimum, "INTEGER NOT NULL DEFAULT 0");
    c.column("maximum", &timing_phase::maximum, "INTEGER NOT NULL DEFAULT 0");
    c.column("extend", &timing_phase::extend, "INTEGER NOT NULL DEFAULT 0");
    c.column("yellow", &timing_phase::yellow, "INTEGER NOT NULL DEFAULT 0");
    c.column("red", &timing_phase::red, "INTEGER NOT NULL DEFAULT 0");
}

// timing_id is database-assigned. signal holds the owning Signal as an object pointer in a column
// that accepts NULL, so a plan can be stored with no signal; phases is a stored count separate
// from nested_records.
VELMORA_ORM_MAP(Timing, "Timing")
{
    t.column("timing_id", &Timing::timing_id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("signal", &Timing::signal, "INTEGER NULL");
    t.column("timing", &Timing::timing, "INTEGER NOT NULL DEFAULT 0");
    t.column("type", &Timing::type, "INTEGER NOT NULL DEFAULT 0");
    t.column("cycle", &Timing::cycle, "INTEGER NOT NULL DEFAULT 0");
    t.column("offset", &Timing::offset, "INTEGER NOT NULL DEFAULT 0");
    t.column("phases", &Timing::phases, "INTEGER NOT NULL DEFAULT 0");
    t.container("nested_records", &Timing::nested_records);
}

// protect defaults to the empty string, so a row written without it holds a value outside the
// three its class comment lists.
VELMORA_ORM_MAP_COMPOSITE(phase_movement)
{
    c.column("movement", &phase_movement::movement, "TEXT NOT NULL DEFAULT ''");
    c.column("link", &phase_movement::link, "INTEGER NOT NULL DEFAULT 0");
    c.column("dir", &phase_movement::dir, "INTEGER NOT NULL DEFAULT 0");
    c.column("to_link", &phase_movement::to_link, "INTEGER NOT NULL DEFAULT 0");
    c.column("protect", &phase_movement::protect, "TEXT NOT NULL DEFAULT ''");
}

// Same layout as Timing: a database-assigned 64-bit key, an object pointer to the Signal in a
// column that accepts NULL, and nested_records mapped as a container; movements is not tied by
// this mapping to the container's length.
VELMORA_ORM_MAP(Phasing, "Phasing")
{
    t.column("phasing_id", &Phasing::phasing_id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("signal", &Phasing::signal, "INTEGER NULL");
    t.column("phasing", &Phasing::phasing, "INTEGER NOT NULL DEFAULT 0");
    t.column("phase", &Phasing::phase, "INTEGER NOT NULL DEFAULT 0");
    t.column("movements", &Phasing::movements, "INTEGER NOT NULL DEFAULT 0");
    t.container("nested_records", &Phasing::nested_records);
}
} // namespace velmora::io
