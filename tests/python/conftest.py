# SPDX-License-Identifier: MIT
"""The module under test comes from the build tree (PYTHONPATH); the lab's binary and the C++
reference from the environment that CTest sets."""
import os

import pytest


@pytest.fixture(scope="session")
def lab():
    return os.environ["FLYSWARM_LAB"]


@pytest.fixture(scope="session")
def model_trace():
    return os.environ["FLYSWARM_MODEL_TRACE"]
