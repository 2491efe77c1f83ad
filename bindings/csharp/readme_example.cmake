# SPDX-License-Identifier: MIT
# Turns the C# example of README.md into a class the test program runs, so
# that the README's code keeps compiling and drawing what it says:
#   cmake -DREADME=README.md -DOUT=ReadmeExample.cs -P readme_example.cmake
file(READ ${README} text)
string(FIND "${text}" "```csharp\n" start)
if(start LESS 0)
  message(FATAL_ERROR "${README} has no csharp example")
endif()
math(EXPR start "${start} + 10")  # past the opening fence and its newline
string(SUBSTRING "${text}" ${start} -1 text)
string(FIND "${text}" "```" end)
string(SUBSTRING "${text}" 0 ${end} code)
string(REPLACE "using Tamrix;\n" "" code "${code}")
file(WRITE ${OUT} "// Made from ${README} by readme_example.cmake.
using Tamrix;

static class ReadmeExample
{
    public static byte[] Run()
    {
${code}
        return pixels;
    }
}
")
