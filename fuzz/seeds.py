# SPDX-License-Identifier: MIT
"""What the seed writers of the fuzz targets share."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def write_seeds(corpus, seeds):
    """Writes each seed as fuzz/CORPUS/seed_NAME."""
    out = os.path.join(HERE, corpus)
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, "seed_" + name), "wb") as f:
            f.write(data)
