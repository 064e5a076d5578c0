#include "image_file_paths.h"
