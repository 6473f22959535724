#!/usr/bin/env bash
# The point plot's click and lasso again, with the report scrolled sideways:
# a row-state change made from the report must leave its drawing port alone.
QOB_GRAPH_SCROLLED=1 exec "$(dirname "$0")/win_graph.sh" "$@"
