// SPDX-License-Identifier: MIT
/*
 * CHECK for the C hosts: a condition that fails is reported with its place
 * and the run goes on, so that one run lists every failure; `failures`
 * counts them for the exit status. Include it once per program.
 */
#ifndef TAMRIX_TEST_CHECK_H
#define TAMRIX_TEST_CHECK_H

#include <stdio.h>

static int failures = 0;

#define CHECK(cond, ...)                                    \
    do {                                                    \
        if (!(cond)) {                                      \
            fprintf(stderr, "%s:%d: ", __FILE__, __LINE__); \
            fprintf(stderr, __VA_ARGS__);                   \
            fputc('\n', stderr);                            \
            ++failures;                                     \
        }                                                   \
    } while (0)

#endif
