# SPDX-License-Identifier: MIT
# Tests in a real browser: the system's Chromium driven by puppeteer-core.
# The first such test of a build tree brings a setup test, browser_packages,
# that installs puppeteer-core into the build tree (tests/browser/install.mjs,
# from npm's cache where it can), so that a fresh clone runs the browser
# tests with nothing installed by hand. Each test skips (77) with a message
# when Chromium or the packages cannot be had.
function(tamrix_browser_test name node)
  set(packages ${CMAKE_BINARY_DIR}/browser-packages)
  get_property(added GLOBAL PROPERTY TAMRIX_BROWSER_PACKAGES_ADDED)
  if(NOT added)
    add_test(NAME browser_packages
      COMMAND ${node} ${PROJECT_SOURCE_DIR}/tests/browser/install.mjs ${packages})
    set_tests_properties(browser_packages PROPERTIES
      FIXTURES_SETUP browser_packages SKIP_RETURN_CODE 77 TIMEOUT 300)
    set_property(GLOBAL PROPERTY TAMRIX_BROWSER_PACKAGES_ADDED ON)
  endif()
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT TAMRIX_BROWSER_PACKAGES=${packages})
  set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED browser_packages)
  set_property(TEST ${name} PROPERTY SKIP_RETURN_CODE 77)
endfunction()
