# SPDX-License-Identifier: MIT
# Run by ctest: `pip install` the binding into a fresh virtual environment,
# offline, and run its tests against the installed module (not this
# directory's copy) and the library LIBRARY.
cmake_minimum_required(VERSION 3.25)

set(RUN_DIR ${WORK_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/../../tests/run_command.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(venv ${WORK_DIR}/venv)
run(${PYTHON} -m venv ${venv})
set(python ${venv}/bin/python)
run(${python} -m pip install --no-index --no-cache-dir --disable-pip-version-check ${SOURCE_DIR})
set(ENV{TAMRIX_RENDERER_LIBRARY} ${LIBRARY})
# The tests come after the environment's own paths, so that the import
# finds the installed module.
run(${python} -B -c "
import sys, unittest
sys.path.append(sys.argv[1])
import tamrix_renderer
assert tamrix_renderer.__file__.startswith(sys.argv[2]), tamrix_renderer.__file__
print('installed:', tamrix_renderer.__file__, tamrix_renderer.version())
unittest.main(module='test_binding', argv=['test_binding'])
" ${SOURCE_DIR} ${venv})
message(STATUS "${last_output}")
