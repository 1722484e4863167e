#pragma once

#include "fixtures/testpictures.h"
