class A
{
  void F(void) { F()(); }
};
