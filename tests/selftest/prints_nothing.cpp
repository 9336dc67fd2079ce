// Stands in for a broken tool: reads nothing, prints nothing, ends in order.
int main() { return 0; }
