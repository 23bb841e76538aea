#define VELMORA_INSTANTIATE_INTEGRATED_MODEL
#include "MasterType_IntegratedModel.h"
