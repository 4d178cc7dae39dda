// replaced by the shared sources
