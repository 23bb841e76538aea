#pragma once
// R-trees of cartesian points and the pieces of Boost.Geometry that their nearest queries and removals use:
// comparable distances to points and boxes, point equality and containment. boost/geometry.hpp brings every
// algorithm and strategy besides, about 600 headers more in each file that includes it. A file that only holds
// or fills a tree needs just the point and R-tree headers.
#include <boost/geometry/algorithms/comparable_distance.hpp>
#include <boost/geometry/algorithms/covered_by.hpp>
#include <boost/geometry/algorithms/equals.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/geometry/strategies/cartesian/distance_pythagoras.hpp>
#include <boost/geometry/strategies/cartesian/distance_pythagoras_point_box.hpp>
#include <boost/geometry/strategies/cartesian/point_in_box.hpp>
#include <boost/geometry/strategies/cartesian/point_in_point.hpp>
